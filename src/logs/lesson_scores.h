#pragma once
// The text forms of a potential lesson's evaluation scores in the audit
// log's markdown: percentages and score entries. Reading never fails: what
// does not parse is left absent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/judgment.h"

namespace tarnwell {

// A whole decimal with an optional sign that fits 64 bits, after unquoting
// and dropping one trailing "%"; absent otherwise.
std::optional<std::int64_t> parseMarkdownPercentValue(std::string_view value);
// "name=edge; score=4; score_percent=80" -> the entry; keys in any case.
LessonScoreEntry parseLessonScoreEntryMarkdownValue(std::string_view value);

// A score entry as one list item of the audit markdown: the text above, only
// with the parts that are set; empty text for an entry without a name, which
// is left out.
std::string markdownItemText(const LessonScoreEntry& entry);
// The entry of such an item; false (and the entry untouched) for one
// without a name.
bool readMarkdownItem(std::string_view text, LessonScoreEntry& entry);

}  // namespace tarnwell
