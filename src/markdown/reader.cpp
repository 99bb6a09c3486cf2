/*
 * Reads the markdown field dialect back from any text without failing. The line and block
 * splitters return views into the caller's text, which must outlive them; splitMarkdownBlocks
 * copies the blocks. parseMarkdownBulletAt reads one bullet and, when a labelled bullet has
 * nothing after its colon, takes the "```text" block after it and moves the caller's index onto
 * that block's last line. Values pass through normalizeMarkdownParsedValue, and the scalar readers
 * fall back to 0 or false.
 */
#include "markdown/reader.h"

#include <charconv>

#include "base/text.h"

namespace tarnwell {

namespace {

constexpr std::string_view kFence = "```";
constexpr std::string_view kTextFence = "```text";

// From `start` on, past blank lines, a block opened by exactly "```text".
std::optional<MarkdownTextBlock> followingMarkdownTextBlock(const std::vector<std::string_view>& lines,
                                                           std::size_t start) {
    std::size_t i = start;
    while (i < lines.size() && isBlank(lines[i])) ++i;
    // Only a trimmed "```text" opens a block; a bare "```" or "```json" does not, and the bullet
    // then keeps its empty value.
    if (i >= lines.size() || trimSpace(lines[i]) != kTextFence) return std::nullopt;
    std::string text;
    std::size_t j = i + 1;
    for (; j < lines.size() && trimSpace(lines[j]) != kFence; ++j) {
        if (j > i + 1) text.push_back('\n');
        text.append(lines[j]);
    }
    MarkdownTextBlock block;
    block.Text = trimmed(text);
    // For lines "- S:", "", "```text", "a", "```" and start 1, i stops at 2 and j at 4, giving
    // text "a" and LastIndex 4; an unclosed block ends at the last line.
    block.LastIndex = j < lines.size() ? j : lines.size() - 1;
    return block;
}
}  // namespace

// "a\nb\n" gives "a", "b" and ""; an empty text gives one empty line.
std::vector<std::string_view> splitMarkdownLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

std::vector<std::string_view> splitMarkdownBlockViews(std::string_view text, std::string_view heading) {
    std::vector<std::string_view> blocks;
    bool inFence = false;
    bool open = false;
    std::size_t blockStart = 0;
    // A block counts only after some heading has opened one, and only when it is not blank, which
    // drops the text before the first heading.
    auto emit = [&](std::size_t end) {
        std::string_view block = text.substr(blockStart, end - blockStart);
        if (open && !isBlank(block)) blocks.push_back(block);
    };
    std::size_t lineStart = 0;
    for (;;) {
        std::size_t nl = text.find('\n', lineStart);
        std::size_t lineEnd = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = trimSpace(text.substr(lineStart, lineEnd - lineStart));
        // The fence flips first, so a closing fence line is itself tested
        // outside the fence.
        if (line.starts_with(kFence)) inFence = !inFence;
        if (!inFence && line.find(heading) != std::string_view::npos) {
            emit(lineStart);
            open = true;
            blockStart = lineStart;
        }
        if (nl == std::string_view::npos) break;
        lineStart = nl + 1;
    }
    emit(text.size());
    return blocks;
}

std::vector<std::string> splitMarkdownBlocks(std::string_view text, std::string_view heading) {
    std::vector<std::string_view> views = splitMarkdownBlockViews(text, heading);
    std::vector<std::string> blocks;
    blocks.reserve(views.size());
    for (std::string_view v : views) blocks.emplace_back(v);
    // A view ends where the text does; the last line gets its line feed.
    if (!blocks.empty() && views.back().data() + views.back().size() == text.data() + text.size()) {
        blocks.back().push_back('\n');
    }
    return blocks;
}

// "##  Title " gives level 2 and "Title"; "#Title" and "###" alone give nothing.
std::optional<MarkdownHeadingLine> markdownHeading(std::string_view line) {
    std::string_view t = trimSpace(line);
    std::size_t level = 0;
    while (level < t.size() && t[level] == '#') ++level;
    if (level == 0 || level >= t.size() || t[level] != ' ') return std::nullopt;
    return MarkdownHeadingLine{static_cast<int>(level), trimmed(t.substr(level + 1))};
}

std::optional<MarkdownBullet> parseMarkdownBulletAt(const std::vector<std::string_view>& lines, std::size_t& index) {
    if (index >= lines.size()) return std::nullopt;
    std::string_view line = lines[index];
    std::string_view t = trimSpace(line);
    if (!t.starts_with("- ")) return std::nullopt;
    std::size_t blanks = 0;
    while (blanks < line.size() && line[blanks] == ' ') ++blanks;

    MarkdownBullet bullet;
    bullet.Level = static_cast<int>(blanks / 2);
    std::string_view body = trimSpace(t.substr(2));
    std::string_view value = body;
    std::size_t colon = body.find(':');
    // A body wholly in backticks stays one unlabelled value despite colons: "- `a: b`" gives value
    // "a: b", and "- `a`: `b`" gives "a`: `b".
    if (!isQuotedMarkdownListValue(body) && colon != std::string_view::npos) {
        bullet.Label = trimmed(body.substr(0, colon));
        value = trimSpace(body.substr(colon + 1));
    }
    if (!bullet.Label.empty() && value.empty()) {
        if (auto block = followingMarkdownTextBlock(lines, index + 1)) {
            bullet.Value = normalizeMarkdownParsedValue(block->Text);
            // The index rests on the closing fence, so the caller's next step lands past the
            // block.
            index = block->LastIndex;
            return bullet;
        }
    }
    bullet.Value = normalizeMarkdownParsedValue(value);
    return bullet;
}

bool isQuotedMarkdownListValue(std::string_view text) {
    std::string_view t = trimSpace(text);
    return !t.empty() && t.front() == '`' && t.back() == '`';
}

std::string normalizeMarkdownParsedValue(std::string_view text) {
    std::string_view value = markdownUnquoteInline(text);
    std::string lower = toLowerAscii(trimSpace(value));
    if (lower == "(none)" || lower == "(empty)") return {};
    return std::string(value);
}

std::string_view markdownUnquoteInline(std::string_view text) {
    std::string_view t = trimSpace(text);
    if (t.size() >= 2 && t.front() == '`' && t.back() == '`') t = t.substr(1, t.size() - 2);
    return t;
}

std::optional<std::string> markdownBulletRawValue(std::string_view line, std::string_view label) {
    // The line must begin with the dash itself, and the label must be followed directly by ": ";
    // backticks in the value stay.
    if (!line.starts_with("- ")) return std::nullopt;
    std::string_view rest = line.substr(2);
    if (!rest.starts_with(label)) return std::nullopt;
    rest.remove_prefix(label.size());
    if (!rest.starts_with(": ")) return std::nullopt;
    return trimmed(rest.substr(2));
}

std::optional<std::int64_t> markdownWholeDecimal(std::string_view text) {
    std::string_view t = text;
    const bool plus = t.starts_with('+');
    if (plus) t.remove_prefix(1);
    // from_chars takes a minus sign itself; after a plus only digits may follow.
    if (t.empty() || ((plus || t.front() != '-') && (t.front() < '0' || t.front() > '9'))) return std::nullopt;
    std::int64_t value = 0;
    // "+5" gives 5; "+-5" and " 5" fail the first test; "-", "12a" and "9223372036854775808" fail
    // here.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return value;
}

// " 42 " gives 42; "4.2" gives 0.
std::int64_t markdownIntValue(std::string_view text) { return markdownWholeDecimal(trimSpace(text)).value_or(0); }

// "TRUE" is true, "yes" is false.
bool markdownBoolValue(std::string_view text) { return toLowerAscii(trimSpace(text)) == "true"; }

}  // namespace tarnwell
