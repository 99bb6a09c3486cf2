#pragma once
// A potential lesson's evaluation scores in the audit log's markdown, both
// ways: the "Evaluation Scores" subsection under a lesson, the percentage and
// score-entry text forms, and the setters the audit reader routes a lesson's
// bullets to. Reading never fails: what does not parse is left absent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/judgment.h"

namespace tarnwell {

// The heading line, the bullets of the scores that are set, and an empty
// line; nothing at all without scores.
void renderLessonEvaluationScoresMarkdown(std::string& b, std::string_view heading,
                                          const std::optional<lessonEvaluationScores>& scores);

// A whole decimal with an optional sign that fits 64 bits, after unquoting
// and dropping one trailing "%"; absent otherwise.
std::optional<std::int64_t> parseMarkdownPercentValue(std::string_view value);
// "name=edge; score=4; score_percent=80" -> the entry; keys in any case.
lessonScoreEntry parseLessonScoreEntryMarkdownValue(std::string_view value);

// Setters of the audit reader's walk; an unknown label changes nothing, and
// a later bullet replaces an earlier one. No lesson (a bullet before any
// lesson heading) changes nothing.
void setPotentialLessonMarkdownField(potentialLesson* lesson, std::string_view label, std::string_view value);
void setLessonEvaluationScoresMarkdownField(lessonEvaluationScores& scores, std::string_view label,
                                            std::string_view value);
// An item under the "Evidence" or "Score Entries" list of the scores.
void appendLessonEvaluationScoresMarkdownListValue(lessonEvaluationScores& scores, std::string_view listLabel,
                                                   std::string_view value);

}  // namespace tarnwell
