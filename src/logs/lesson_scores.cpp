#include "logs/lesson_scores.h"

#include "base/text.h"
#include "base/utf8.h"
#include "json/value.h"
#include "logs/judgment_values.h"
#include "markdown/reader.h"
#include "markdown/writer.h"

namespace tarnwell {

namespace {

std::string percentText(std::int64_t value) { return std::to_string(value) + "%"; }

// "- <label>: `<n>%`"; nothing when absent.
void appendMarkdownPercentBullet(std::string& b, std::string_view label, std::optional<std::int64_t> value) {
    if (!value) return;
    appendMarkdownBullet(b, label, markdownInline(percentText(*value)));
}

// "name=...; score=...; score_percent=..."; empty text for an entry without
// a name, which is left out of the list.
std::string scoreEntryText(const lessonScoreEntry& entry) {
    std::string_view name = trimSpace(entry.Name);
    if (name.empty()) return {};
    std::string parts = "name=" + std::string(name);
    if (entry.Score) parts += "; score=" + std::to_string(*entry.Score);
    if (entry.ScorePercent) parts += "; score_percent=" + std::to_string(*entry.ScorePercent);
    return parts;
}
}  // namespace

void renderLessonEvaluationScoresMarkdown(std::string& b, std::string_view heading,
                                          const std::optional<lessonEvaluationScores>& scores) {
    if (!scores) return;
    const lessonEvaluationScores& s = *scores;
    b.append(heading).push_back('\n');
    appendMarkdownBullet(b, "Selected Family", markdownInline(s.SelectedFamily));
    appendMarkdownBullet(b, "Selected System", markdownInline(s.SelectedSystem));
    appendMarkdownBullet(b, "Verdict", markdownInline(s.Verdict));
    appendMarkdownBoolBullet(b, "Hard Fail", s.HardFail);
    appendMarkdownPercentBullet(b, "Edge Score", s.EdgeScore);
    appendMarkdownPercentBullet(b, "Survival Score", s.SurvivalScore);
    appendMarkdownPercentBullet(b, "Evolution Score", s.EvolutionScore);
    appendMarkdownBullet(b, "Decisive Move", markdownMultilineAwareValue(s.DecisiveMove));
    appendMarkdownBullet(b, "Most Serious Weakness", markdownMultilineAwareValue(s.MostSeriousWeakness));
    appendMarkdownBullet(b, "Brief Rationale", markdownMultilineAwareValue(s.BriefRationale));
    appendMarkdownStringList(b, "Evidence", s.Evidence);
    appendMarkdownRenderedList(b, "Score Entries", s.ScoreEntries, scoreEntryText);
    b.push_back('\n');
}

std::optional<std::int64_t> parseMarkdownPercentValue(std::string_view value) {
    std::string_view t = trimSpace(markdownUnquoteInline(value));
    if (t.ends_with('%')) t = trimSpace(t.substr(0, t.size() - 1));
    if (t.empty()) return std::nullopt;
    return markdownWholeDecimal(t);
}

lessonScoreEntry parseLessonScoreEntryMarkdownValue(std::string_view value) {
    lessonScoreEntry entry;
    std::string_view rest = trimSpace(markdownUnquoteInline(value));
    while (!rest.empty()) {
        std::size_t semi = rest.find(';');
        std::string_view part = trimSpace(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
        std::size_t eq = part.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = trimmed(toLowerUnicode(part.substr(0, eq)));
        std::string_view v = trimSpace(part.substr(eq + 1));
        if (key == "name") {
            entry.Name = std::string(v);
        } else if (key == "score") {
            if (auto n = markdownWholeDecimal(v)) entry.Score = n;
        } else if (key == "score_percent") {
            if (auto n = markdownWholeDecimal(v)) entry.ScorePercent = n;
        }
    }
    return entry;
}

void setPotentialLessonMarkdownField(potentialLesson* lesson, std::string_view label, std::string_view value) {
    if (lesson == nullptr) return;
    if (label == "Lesson" || label == "Text") {
        lesson->Lesson = std::string(value);
    } else if (label == "Refines Existing Lesson") {
        lesson->RefinesExistingLesson = normalizeRefinesExistingLesson(value);
    } else if (label == "Target Asset") {
        lesson->TargetAsset = canonicalMachineReadableAssetValue(value);
    } else if (label == "Decision") {
        lesson->Decision = std::string(value);
    }
}

void setLessonEvaluationScoresMarkdownField(lessonEvaluationScores& scores, std::string_view label,
                                            std::string_view value) {
    lessonEvaluationScores& s = scores;
    if (label == "Selected Family") {
        s.SelectedFamily = std::string(value);
    } else if (label == "Selected System") {
        s.SelectedSystem = std::string(value);
    } else if (label == "Verdict") {
        s.Verdict = std::string(value);
    } else if (label == "Hard Fail") {
        s.HardFail = markdownBoolValue(value);
    } else if (label == "Edge Score") {
        s.EdgeScore = parseMarkdownPercentValue(value);
    } else if (label == "Survival Score") {
        s.SurvivalScore = parseMarkdownPercentValue(value);
    } else if (label == "Evolution Score") {
        s.EvolutionScore = parseMarkdownPercentValue(value);
    } else if (label == "Decisive Move") {
        s.DecisiveMove = std::string(value);
    } else if (label == "Most Serious Weakness") {
        s.MostSeriousWeakness = std::string(value);
    } else if (label == "Brief Rationale") {
        s.BriefRationale = std::string(value);
    }
}

void appendLessonEvaluationScoresMarkdownListValue(lessonEvaluationScores& scores, std::string_view listLabel,
                                                   std::string_view value) {
    if (isBlank(value)) return;
    if (listLabel == "Evidence") {
        scores.Evidence.emplace_back(value);
    } else if (listLabel == "Score Entries") {
        lessonScoreEntry entry = parseLessonScoreEntryMarkdownValue(value);
        if (!isBlank(entry.Name)) scores.ScoreEntries.push_back(std::move(entry));
    }
}

}  // namespace tarnwell
