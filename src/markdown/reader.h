#pragma once
// Reading the markdown field dialect back: record blocks, headings, bullets
// and their inline or fenced values. Every function accepts any text (the
// review subagent's answer is written by a model): nothing fails, and what
// does not fit reads as no heading, no bullet or an empty value. The writers'
// escapes (apostrophes for backticks, collapsed white space) are not undone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The text cut at every line feed; a text ending in a line feed has a last,
// empty line. The views point into the text.
std::vector<std::string_view> splitMarkdownLines(std::string_view text);

// The blocks that open at each line holding the heading text (anywhere in the
// line) outside a fenced block, each up to the next such line; every line of
// a block is followed by one line feed. Text before the first heading is
// dropped, blank blocks are left out.
std::vector<std::string> splitMarkdownBlocks(std::string_view text, std::string_view heading);
// The same blocks as views into the text, without the line feed that
// splitMarkdownBlocks adds behind the last line of the text.
std::vector<std::string_view> splitMarkdownBlockViews(std::string_view text, std::string_view heading);

struct MarkdownHeadingLine {
    int Level = 0;
    std::string Text;
};
// "### Title" -> level 3, "Title"; a "#" run must be followed by a plain blank.
std::optional<MarkdownHeadingLine> markdownHeading(std::string_view line);

struct MarkdownBullet {
    int Level = 0;  // leading blanks / 2
    std::string Label;
    std::string Value;
};
// The bullet on lines[index]. A labelled bullet without a value takes the
// fenced text block that follows it, and index moves to the block's closing
// line so that the caller's next step lands behind it.
std::optional<MarkdownBullet> parseMarkdownBulletAt(const std::vector<std::string_view>& lines, std::size_t& index);

bool isQuotedMarkdownListValue(std::string_view text);

struct MarkdownTextBlock {
    std::string Text;
    std::size_t LastIndex = 0;  // the closing fence line, or the last line
};

// markdownUnquoteInline, with "(none)" and "(empty)" (any case) read as empty.
std::string normalizeMarkdownParsedValue(std::string_view text);
// The trimmed text without one pair of enclosing backticks; the inside is
// not trimmed again. A view into the text.
std::string_view markdownUnquoteInline(std::string_view text);
// The rest of a line beginning with "- <label>: ", trimmed.
std::optional<std::string> markdownBulletRawValue(std::string_view line, std::string_view label);
// The text as a whole decimal with an optional sign that fits 64 bits;
// nothing for anything else, blanks around it included.
std::optional<std::int64_t> markdownWholeDecimal(std::string_view text);
// A whole decimal with an optional sign, trimmed; 0 when it does not read.
std::int64_t markdownIntValue(std::string_view text);
// True exactly for "true" in any case, trimmed.
bool markdownBoolValue(std::string_view text);

}  // namespace tarnwell
