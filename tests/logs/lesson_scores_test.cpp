#include <gtest/gtest.h>

#include "logs/lesson_scores.h"

namespace tarnwell {
namespace {

TEST(LessonScores, PercentValues) {
    struct Case {
        const char* in;
        std::optional<std::int64_t> want;
    } cases[] = {
        {"`80%`", 80},
        {"85 %", 85},
        {" `0%` ", 0},
        {"-5%", -5},
        {"150%", 150},
        {"+7", 7},
        {"42", 42},
        {"85%%", std::nullopt},
        {"high", std::nullopt},
        {"8 5%", std::nullopt},
        {"%", std::nullopt},
        {"``", std::nullopt},
        {"1.5%", std::nullopt},
        {"+-5", std::nullopt},
        {"99999999999999999999%", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMarkdownPercentValue(c.in), c.want) << c.in;
}

TEST(LessonScores, ScoreEntryValues) {
    struct Case {
        const char* in;
        lessonScoreEntry want;
    } cases[] = {
        {"`name=edge; score=4; score_percent=80`", {"edge", 4, 80}},
        {"NAME = edge ; Score=4", {"edge", 4, std::nullopt}},
        {"name=edge; score=high", {"edge", std::nullopt, std::nullopt}},
        {"score=3; score=x; name=e", {"e", 3, std::nullopt}},
        {"name=a=b", {"a=b", std::nullopt, std::nullopt}},
        {"name=a;b; score_percent=80%", {"a", std::nullopt, std::nullopt}},
        {"name=first; name=second", {"second", std::nullopt, std::nullopt}},
        {"score=4", {"", 4, std::nullopt}},
        {"edge 4", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        lessonScoreEntry got = parseLessonScoreEntryMarkdownValue(c.in);
        EXPECT_EQ(got.Name, c.want.Name) << c.in;
        EXPECT_EQ(got.Score, c.want.Score) << c.in;
        EXPECT_EQ(got.ScorePercent, c.want.ScorePercent) << c.in;
    }
}

TEST(LessonScores, Subsection) {
    lessonEvaluationScores full;
    full.SelectedFamily = "work`flow";
    full.SelectedSystem = "edits";
    full.Verdict = "keep";
    full.HardFail = true;
    full.EdgeScore = 0;
    full.SurvivalScore = -5;
    full.EvolutionScore = 150;
    full.DecisiveMove = "read first";
    full.MostSeriousWeakness = "line one\nline two";
    full.BriefRationale = "cheap";
    full.Evidence = {"edit\n  before   read", "  "};
    full.ScoreEntries = {{"edge", 4, 80}, {" ", 1, std::nullopt}, {"survival", std::nullopt, 65}};

    lessonEvaluationScores onlyHardFail;
    onlyHardFail.HardFail = false;
    lessonEvaluationScores blankNames;
    blankNames.ScoreEntries = {{"", 1, 2}};

    struct Case {
        const char* what;
        std::optional<lessonEvaluationScores> scores;
        const char* want;
    } cases[] = {
        {"no scores", std::nullopt, ""},
        {"nothing set", lessonEvaluationScores{}, "##### Evaluation Scores\n\n"},
        {"only a false hard fail", onlyHardFail, "##### Evaluation Scores\n- Hard Fail: `false`\n\n"},
        {"only entries without a name", blankNames, "##### Evaluation Scores\n- Score Entries:\n\n"},
        {"every field", full,
         "##### Evaluation Scores\n"
         "- Selected Family: `work'flow`\n"
         "- Selected System: `edits`\n"
         "- Verdict: `keep`\n"
         "- Hard Fail: `true`\n"
         "- Edge Score: `0%`\n"
         "- Survival Score: `-5%`\n"
         "- Evolution Score: `150%`\n"
         "- Decisive Move: `read first`\n"
         "- Most Serious Weakness: \n\n```text\nline one\nline two\n```\n"
         "- Brief Rationale: `cheap`\n"
         "- Evidence:\n"
         "  - `edit before read`\n"
         "- Score Entries:\n"
         "  - `name=edge; score=4; score_percent=80`\n"
         "  - `name=survival; score_percent=65`\n"
         "\n"},
    };
    for (const auto& c : cases) {
        std::string b;
        renderLessonEvaluationScoresMarkdown(b, "##### Evaluation Scores", c.scores);
        EXPECT_EQ(b, c.want) << c.what;
    }
}

TEST(LessonScores, Setters) {
    lessonEvaluationScores s;
    setLessonEvaluationScoresMarkdownField(s, "Edge Score", "`70%`");
    EXPECT_EQ(s.EdgeScore, 70);
    setLessonEvaluationScoresMarkdownField(s, "Edge Score", "high");
    EXPECT_EQ(s.EdgeScore, std::nullopt) << "a later value that does not read removes the score";
    setLessonEvaluationScoresMarkdownField(s, "Hard Fail", "yes");
    EXPECT_EQ(s.HardFail, false);
    setLessonEvaluationScoresMarkdownField(s, "Hard Fail", " TRUE ");
    EXPECT_EQ(s.HardFail, true);
    setLessonEvaluationScoresMarkdownField(s, "verdict", "keep");
    setLessonEvaluationScoresMarkdownField(s, "Evidence", "not a list item");
    EXPECT_EQ(s.Verdict, "");
    EXPECT_TRUE(s.Evidence.empty());

    appendLessonEvaluationScoresMarkdownListValue(s, "Evidence", "a");
    appendLessonEvaluationScoresMarkdownListValue(s, "Evidence", "a");
    appendLessonEvaluationScoresMarkdownListValue(s, "Evidence", "  ");
    appendLessonEvaluationScoresMarkdownListValue(s, "Score Entries", "score=4");
    appendLessonEvaluationScoresMarkdownListValue(s, "Score Entries", "name=edge; score=4");
    appendLessonEvaluationScoresMarkdownListValue(s, "Signals", "x");
    EXPECT_EQ(s.Evidence, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(s.ScoreEntries, (std::vector<lessonScoreEntry>{{"edge", 4, std::nullopt}}));

    potentialLesson lesson;
    setPotentialLessonMarkdownField(&lesson, "Text", "Read first.");
    setPotentialLessonMarkdownField(&lesson, "Refines Existing Lesson", "N/A");
    setPotentialLessonMarkdownField(&lesson, "Target Asset",
                                    "[.github/copilot-instructions.md](.github/copilot-instructions.md)");
    setPotentialLessonMarkdownField(&lesson, "Decision", "Selected");
    EXPECT_EQ(lesson.Lesson, "Read first.");
    EXPECT_EQ(lesson.RefinesExistingLesson, "");
    EXPECT_EQ(lesson.TargetAsset, ".github/copilot-instructions.md");
    EXPECT_EQ(lesson.Decision, "Selected") << "decisions are judged later, as written";
    setPotentialLessonMarkdownField(&lesson, "Lesson", "Read the file first.");
    EXPECT_EQ(lesson.Lesson, "Read the file first.");
}

}  // namespace
}  // namespace tarnwell
