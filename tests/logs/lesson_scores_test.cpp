/*
 * Tests how lesson evaluation scores pass through the audit log: parsing percent and score-entry
 * values, rendering the Evaluation Scores subsection with the audit writer, and reading it back
 * with the audit reader. Two helpers wrap a lesson in a minimal audit record so each direction can
 * be checked on a lesson's text alone.
 */
#include <gtest/gtest.h>

#include "logs/audit_reader.h"
#include "logs/audit_writer.h"
#include "logs/lesson_scores.h"

namespace tarnwell {
namespace {

// A percent reads as an optional sign and digits, with one optional percent sign that may follow a
// space; there is no range check, and a value too large for int64 gives nullopt, as do fractions,
// two signs and a doubled percent sign.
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

// Entries split on semicolons into key=value parts split at the first equals sign, with keys
// trimmed and matched in any case; a later name replaces an earlier one, and a score that does not
// read leaves an earlier one in place.
TEST(LessonScores, ScoreEntryValues) {
    struct Case {
        const char* in;
        LessonScoreEntry want;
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
        LessonScoreEntry got = parseLessonScoreEntryMarkdownValue(c.in);
        EXPECT_EQ(got.Name, c.want.Name) << c.in;
        EXPECT_EQ(got.Score, c.want.Score) << c.in;
        EXPECT_EQ(got.ScorePercent, c.want.ScorePercent) << c.in;
    }
}

// The scores' subsection as the audit writer writes it under a lesson.
std::string scoresSubsection(const std::optional<LessonEvaluationScores>& scores) {
    // Renders a judgment with two lessons and returns the text between the first lesson's Lesson
    // bullet and the second lesson's heading; the second lesson gives the cut an end marker.
    AuditRecord r;
    r.Judgment = Judgment{};
    r.Judgment->PotentialLessons = {{"x", "", "", "", scores}, {"y", "", "", "", std::nullopt}};
    const std::string text = renderAuditRecordMarkdown(r);
    const std::string before = "- Lesson: `x`\n";
    const std::size_t from = text.find(before) + before.size();
    return text.substr(from, text.find("\n#### Potential Lesson 2") - from);
}

// The lesson that the audit reader reads from a lesson's bullets.
PotentialLesson readLesson(const std::string& bullets) {
    // Parses the bullets under a judgment heading and a first-lesson heading, failing the test
    // unless exactly one lesson results.
    AuditRecord r = parseAuditMarkdownRecordBlock("## Veskari Audit Judgment\n#### Potential Lesson 1\n" + bullets);
    if (!r.Judgment || r.Judgment->PotentialLessons.size() != 1) {
        ADD_FAILURE() << "not one lesson: " << bullets;
        return {};
    }
    return r.Judgment->PotentialLessons[0];
}

TEST(LessonScores, Subsection) {
    // Sets every field with hard cases: a backtick, a negative and an over-100 score, a two-line
    // weakness, evidence with a space run and a blank item, and an entry with a blank name.
    LessonEvaluationScores full;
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

    // HardFail set to false still prints, since only an unset value is left out.
    LessonEvaluationScores onlyHardFail;
    onlyHardFail.HardFail = false;
    LessonEvaluationScores blankNames;
    blankNames.ScoreEntries = {{"", 1, 2}};

    // Even an empty scores value gives the heading and a closing blank line; scores print with a
    // percent sign, a backtick becomes an apostrophe, space runs in evidence collapse, blank
    // evidence and nameless entries are dropped, and an entry leaves out parts it lacks.
    struct Case {
        const char* what;
        std::optional<LessonEvaluationScores> scores;
        const char* want;
    } cases[] = {
        {"no scores", std::nullopt, ""},
        {"nothing set", LessonEvaluationScores{}, "##### Evaluation Scores\n\n"},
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
    for (const auto& c : cases) EXPECT_EQ(scoresSubsection(c.scores), c.want) << c.what;
}

// A later value that fails to parse clears the field, Hard Fail is true only for true in any case,
// labels must match case, a list label with an inline value is ignored, duplicate items are kept,
// and unknown lists are skipped.
TEST(LessonScores, ReadBack) {
    auto scores = [](std::initializer_list<void (*)(LessonEvaluationScores&)> changes) {
        LessonEvaluationScores s;
        for (auto change : changes) change(s);
        return s;
    };
    struct Case {
        const char* what;
        std::string bullets;  // under the scores' heading
        LessonEvaluationScores want;
    } cases[] = {
        {"a percentage", "- Edge Score: `70%`\n", scores({[](auto& s) { s.EdgeScore = 70; }})},
        {"a later value that does not read removes the score", "- Edge Score: `70%`\n- Edge Score: high\n", {}},
        {"only true is true", "- Hard Fail: yes\n", scores({[](auto& s) { s.HardFail = false; }})},
        {"true in any case", "- Hard Fail:  TRUE \n", scores({[](auto& s) { s.HardFail = true; }})},
        {"labels in another case and list labels with a value add nothing",
         "- verdict: keep\n- Evidence: not a list item\n", {}},
        {"list items: blank ones and entries without a name are left out; unknown lists take nothing",
         "- Evidence:\n  - `a`\n  - `a`\n  - `  `\n- Score Entries:\n  - `score=4`\n  - `name=edge; score=4`\n"
         "- Signals:\n  - `x`\n",
         scores({[](auto& s) { s.Evidence = {"a", "a"}; },
                 [](auto& s) { s.ScoreEntries = {{"edge", 4, std::nullopt}}; }})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readLesson("##### Evaluation Scores\n" + c.bullets).EvaluationScores, c.want);
    }

    // Lesson fields read back through the same cleaners: N/A becomes empty, a link naming its own
    // target becomes that path, and the decision is kept as written.
    PotentialLesson lesson = readLesson(
        "- Text: `Read first.`\n"
        "- Refines Existing Lesson: `N/A`\n"
        "- Target Asset: [.github/copilot-instructions.md](.github/copilot-instructions.md)\n"
        "- Decision: `Selected`\n");
    EXPECT_EQ(lesson.Lesson, "Read first.");
    EXPECT_EQ(lesson.RefinesExistingLesson, "");
    EXPECT_EQ(lesson.TargetAsset, ".github/copilot-instructions.md");
    EXPECT_EQ(lesson.Decision, "Selected") << "decisions are judged later, as written";
    // A Lesson bullet after Text replaces the text read from it.
    EXPECT_EQ(readLesson("- Text: `Read first.`\n- Lesson: `Read the file first.`\n").Lesson, "Read the file first.");
}

}  // namespace
}  // namespace tarnwell
