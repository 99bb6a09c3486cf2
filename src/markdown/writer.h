#pragma once
// The field dialect of the program's markdown logs: every field is one
// bullet line ("- Label: value"), single values are inline code or fenced
// text blocks, lists of texts are nested bullets and untyped values become
// nested bullets. Nothing here fails or touches a file; what is blank is not
// written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace tarnwell {

namespace json {
struct Value;
}

// The headings that open the records of the session log and the audit log.
// Their readers split a log on these texts wherever they stand on a line,
// so an inline value never carries them as written (see markdownInline).
inline constexpr std::string_view kSessionEventHeading = "## Session Event:";
inline constexpr std::string_view kAuditJudgmentHeading = "## Veskari Audit Judgment";

// Values longer than this many bytes are written as fenced text blocks.
inline constexpr std::size_t kMarkdownInlineMaxBytes = 160;
// Containers nested this deep are not opened by the any-value writer.
inline constexpr int kMarkdownMaxDepth = 5;

// The text trimmed, in backticks; empty text for a blank text. Backticks
// inside become apostrophes and every run of carriage returns and line feeds
// becomes one blank, so the value stays on its bullet line; a record heading
// inside gets a no-break space after its "##" so that no reader takes the
// bullet line for the start of a record.
std::string markdownInline(std::string_view text);
// A fenced text block for a text with a line feed or longer than 160 bytes,
// otherwise markdownInline; empty text for a blank text.
std::string markdownMultilineAwareValue(std::string_view text);
// markdownInline of the text with every run of white space made one blank.
std::string markdownListItemValue(std::string_view text);
// The line-safe form of a text written on a heading line: carriage-return and
// line-feed runs made one blank, record headings inside made harmless.
std::string markdownLineSafeText(std::string_view text);
// Makes the "## " of every record heading inside the text "##" and a
// no-break space, line breaks kept: no line of it opens a record wherever it
// is written.
void defuseMarkdownRecordHeadings(std::string& text);

// The text trimmed and ended in exactly one line feed: how a record's
// rendered block goes into its log.
std::string markdownTrimmedWithLineFeed(std::string_view text);

// The plain text form of a JSON number: the shortest decimal that reads back
// as the same double, exponent form below 1e-4 and from 1e6 on.
std::string markdownPlainNumber(double value);

// Bullet writers. The value text is written as given (callers format it with
// one of the formatters above); a value that is blank after trimming writes
// nothing. Each indent level is two blanks in front of the dash.
void appendMarkdownBullet(std::string& b, std::string_view label, std::string_view value);
void appendMarkdownIndentedBullet(std::string& b, int indent, std::string_view label, std::string_view value);
void appendMarkdownBoolBullet(std::string& b, std::string_view label, std::optional<bool> value);
void appendMarkdownIndentedBoolBullet(std::string& b, int indent, std::string_view label, std::optional<bool> value);
// Nothing for 0.
void appendMarkdownIntBullet(std::string& b, std::string_view label, std::int64_t value);
// A header and one item per non-blank text; nothing for an empty list.
void appendMarkdownStringList(std::string& b, std::string_view label, const std::vector<std::string>& items);
void appendMarkdownIndentedCollectionHeader(std::string& b, int indent, std::string_view label);

// The label line (also when every entry renders blank), then one inline item
// per entry whose rendered text is not blank; nothing for an empty list.
template <class T>
void appendMarkdownRenderedList(std::string& b, std::string_view label, const std::vector<T>& entries,
                                std::string (*render)(const T&)) {
    if (entries.empty()) return;
    appendMarkdownIndentedCollectionHeader(b, 0, label);
    for (const T& entry : entries) {
        std::string text = render(entry);
        if (isBlank(text)) continue;
        b.append("  - ").append(markdownInline(text)).push_back('\n');
    }
}

// A (bounded) JSON value as nested bullets: objects and arrays open their
// entries one level deeper, texts and scalars are single bullets. A null
// pointer is no value.
void appendMarkdownAnyBulletWithIndent(std::string& b, int indent, std::string_view label, const json::Value* value);
inline void appendMarkdownAnyBullet(std::string& b, std::string_view label, const json::Value* value) {
    appendMarkdownAnyBulletWithIndent(b, 0, label, value);
}
inline void appendMarkdownIndentedAnyBullet(std::string& b, std::string_view label, const json::Value* value) {
    appendMarkdownAnyBulletWithIndent(b, 1, label, value);
}

}  // namespace tarnwell
