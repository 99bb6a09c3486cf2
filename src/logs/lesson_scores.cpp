/*
 * Reads and writes the scores of potential lessons as text: percentages with an optional "%", and
 * score entries as "key=value" parts split by semicolons. Parsing keeps the parts it recognises
 * and drops the rest, and markdownItemText writes the same keys the parser reads, so an entry with
 * a name can be read back through readMarkdownItem.
 */
#include "logs/lesson_scores.h"

#include "base/text.h"
#include "base/utf8.h"
#include "markdown/reader.h"

namespace tarnwell {

std::optional<std::int64_t> parseMarkdownPercentValue(std::string_view value) {
    std::string_view t = trimSpace(markdownUnquoteInline(value));
    // Space before the "%" is trimmed again, so "80 %" gives 80.
    if (t.ends_with('%')) t = trimSpace(t.substr(0, t.size() - 1));
    if (t.empty()) return std::nullopt;
    return markdownWholeDecimal(t);
}

LessonScoreEntry parseLessonScoreEntryMarkdownValue(std::string_view value) {
    LessonScoreEntry entry;
    std::string_view rest = trimSpace(markdownUnquoteInline(value));
    // Parts are cut at each ';'; a part without '=' is skipped, unknown keys are ignored and a
    // later key overwrites an earlier one. "Name=edge; score=x; score_percent=80" gives name
    // "edge", no score and score_percent 80.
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

std::string markdownItemText(const LessonScoreEntry& entry) {
    std::string_view name = trimSpace(entry.Name);
    if (name.empty()) return {};
    std::string parts = "name=" + std::string(name);
    if (entry.Score) parts += "; score=" + std::to_string(*entry.Score);
    if (entry.ScorePercent) parts += "; score_percent=" + std::to_string(*entry.ScorePercent);
    return parts;
}

bool readMarkdownItem(std::string_view text, LessonScoreEntry& entry) {
    // Parsed into a local entry first, so a rejected item leaves the caller's entry as it was.
    LessonScoreEntry read = parseLessonScoreEntryMarkdownValue(text);
    if (isBlank(read.Name)) return false;
    entry = std::move(read);
    return true;
}

}  // namespace tarnwell
