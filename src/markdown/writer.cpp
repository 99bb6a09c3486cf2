/*
 * Builds the markdown field dialect by appending to caller-owned strings. The formatters turn a
 * value into either one backticked line or a fenced "```text" block that parseMarkdownBulletAt
 * reads back, and the line-bound formatters run defuseRecordHeadings so that no value reproduces a
 * record heading. The bullet writers append "- Label: value" lines, two blanks per indent level,
 * and skip any blank value. A JSON value is written by recursion through appendMarkdownValueItem
 * and the map and slice writers, one indent level and one depth step per container.
 */
#include "markdown/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "json/bounded_value.h"
#include "json/value.h"

namespace tarnwell {

namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kFenceOpen = "```text";
constexpr std::string_view kFenceClose = "```";

// Appends the text with every run of carriage returns and line feeds made
// one blank, and backticks made apostrophes when asked.
void appendOneLine(std::string& out, std::string_view text, bool backticksToApostrophes) {
    // "a\r\n\r\nb" becomes "a b": a whole run of breaks gives a single blank.
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
            out.push_back(' ');
            continue;
        }
        out.push_back(backticksToApostrophes && c == '`' ? '\'' : c);
        ++i;
    }
}

// The readers find a record wherever its heading text stands on a line, so a
// heading text inside a value loses the plain blank after its "##".
// The two headings never overlap, so each blank is replaced once.
void defuseRecordHeadings(std::string& text, std::size_t from) {
    std::vector<std::size_t> blanks;
    for (std::string_view heading : {kSessionEventHeading, kAuditJudgmentHeading}) {
        for (std::size_t pos = text.find(heading, from); pos != std::string::npos;
             pos = text.find(heading, pos + heading.size())) {
            // pos + 2 is the blank after "##"; the search resumes past the whole heading.
            blanks.push_back(pos + 2);
        }
    }
    if (blanks.empty()) return;
    // The two headings are searched one after the other, so their positions are merged into one
    // ascending order before the copy.
    std::sort(blanks.begin(), blanks.end());
    std::string out;
    // Each one-byte blank becomes the two-byte no-break space, so the text grows by one byte per
    // heading.
    out.reserve(text.size() + blanks.size());
    std::size_t done = 0;
    for (std::size_t blank : blanks) {
        out.append(text, done, blank - done).append(kNoBreakSpace);
        done = blank + 1;
    }
    out.append(text, done);
    text = std::move(out);
}

void appendIndent(std::string& b, int indent) {
    if (indent > 0) b.append(static_cast<std::size_t>(indent) * 2, ' ');
}

std::string plainTextForm(const json::Value& value) {
    if (value.isBool()) return value.boolean ? "true" : "false";
    // A value whose count is set is written as that whole number before any double form; other
    // kinds give empty text, which the bullet writer then skips.
    if (value.count) return std::to_string(*value.count);
    if (value.isNumber()) return markdownPlainNumber(value.number);
    return {};
}

// A number or a boolean: its plain text form, cut at the text limit, inline.
void appendScalarBullet(std::string& b, int indent, std::string_view label, const json::Value& value) {
    appendMarkdownIndentedBullet(b, indent, label, markdownInline(boundedDebugString(plainTextForm(value))));
}

void appendMarkdownValueItem(std::string& b, int indent, std::string_view label, const json::Value& value, int depth);

void appendMarkdownMapItems(std::string& b, int indent, const json::Value& object, int depth) {
    if (!object.isObject() || object.object.empty()) return;
    // Depth counts containers from the outermost value at 0: containers at depths 0 to 4 open
    // their entries, while a non-empty one at depth 5 gets its "- Label:" header and a single "-
    // Value: `max-depth`" bullet under it.
    if (depth >= kMarkdownMaxDepth) {
        appendMarkdownIndentedBullet(b, indent, "Value", markdownInline("max-depth"));
        return;
    }
    // Members are kept in byte order of their keys. A key is data: like an
    // inline value it stays on its bullet's line.
    for (const json::Member& m : object.object) {
        // A key "a\nb" is written as the label "a b", without backticks.
        appendMarkdownValueItem(b, indent, markdownLineSafeText(m.first), m.second, depth + 1);
    }
}

void appendMarkdownSliceItems(std::string& b, int indent, const json::Value& array, int depth) {
    if (!array.isArray() || array.array.empty()) return;
    if (depth >= kMarkdownMaxDepth) {
        appendMarkdownIndentedBullet(b, indent, "Value", markdownInline("max-depth"));
        return;
    }
    for (std::size_t i = 0; i < array.array.size(); ++i) {
        appendMarkdownValueItem(b, indent, "Item " + std::to_string(i + 1), array.array[i], depth + 1);
    }
}

void appendMarkdownValueItem(std::string& b, int indent, std::string_view label, const json::Value& value, int depth) {
    if (!debugValuePresent(value)) return;
    switch (value.kind) {
        case json::Value::Kind::Object:
            appendMarkdownIndentedCollectionHeader(b, indent, label);
            appendMarkdownMapItems(b, indent + 1, value, depth);
            return;
        case json::Value::Kind::Array:
            appendMarkdownIndentedCollectionHeader(b, indent, label);
            appendMarkdownSliceItems(b, indent + 1, value, depth);
            return;
        case json::Value::Kind::String:
            // A long or multi-line text becomes a fenced block under its bullet.
            appendMarkdownIndentedBullet(b, indent, label, markdownMultilineAwareValue(value.string));
            return;
        default: appendScalarBullet(b, indent, label, value); return;
    }
}
}  // namespace

std::string markdownInline(std::string_view text) {
    std::string_view t = trimSpace(text);
    if (t.empty()) return {};
    std::string out;
    out.reserve(t.size() + 2);
    out.push_back('`');
    // "  a`b\nc " becomes "`a'b c`"; defusing starts past the opening backtick.
    appendOneLine(out, t, true);
    out.push_back('`');
    defuseRecordHeadings(out, 1);
    return out;
}

std::string markdownLineSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendOneLine(out, text, false);
    defuseRecordHeadings(out, 0);
    return out;
}

void defuseMarkdownRecordHeadings(std::string& text) { defuseRecordHeadings(text, 0); }

std::string markdownMultilineAwareValue(std::string_view text) {
    std::string_view t = trimSpace(text);
    if (t.empty()) return {};
    // A text of 160 bytes stays inline; one of 161 bytes is fenced.
    if (t.find('\n') == std::string_view::npos && t.size() <= kMarkdownInlineMaxBytes) return markdownInline(t);
    std::string out;
    out.reserve(t.size() + 16);
    // After "- Label: " these line feeds leave the bullet with an empty value, the cue for
    // parseMarkdownBulletAt to read the following block. Record headings inside stay as written:
    // the block splitter ignores lines inside a fence.
    out.append("\n\n").append(kFenceOpen).push_back('\n');
    // Three backticks in a row never reach the block: they could close it.
    for (std::size_t i = 0; i < t.size();) {
        // "````" becomes "'''`".
        if (t.compare(i, 3, "```") == 0) {
            out.append("'''");
            i += 3;
        } else {
            out.push_back(t[i++]);
        }
    }
    out.push_back('\n');
    out.append(kFenceClose);
    return out;
}

std::string markdownTrimmedWithLineFeed(std::string_view text) {
    std::string_view t = trimSpace(text);
    std::string out;
    out.reserve(t.size() + 1);
    out.append(t).push_back('\n');
    return out;
}

std::string markdownListItemValue(std::string_view text) { return markdownInline(collapseSpace(text)); }

std::string markdownPlainNumber(double value) {
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // in either format.
    auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string s(buf, sci.ptr);
    std::size_t e = s.find('e');
    // Infinities and NaN are returned as the scientific call wrote them.
    if (!std::isfinite(value) || e == std::string::npos) return s;
    int exponent = 0;
    // The exponent digits start past the 'e' and its sign: 1234.5 gives "1.2345e+03", exponent 3,
    // so "1234.5"; 0.0001 gives exponent -4 and "0.0001".
    std::string_view digits(s.data() + e + 2, s.size() - e - 2);
    std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (s[e + 1] == '-') exponent = -exponent;
    if (exponent < -4 || exponent >= 6) return s;  // "1e+06", "1.234567e+06", "1e-05"
    auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, fixed.ptr);
}

void appendMarkdownBullet(std::string& b, std::string_view label, std::string_view value) {
    appendMarkdownIndentedBullet(b, 0, label, value);
}

void appendMarkdownIndentedBullet(std::string& b, int indent, std::string_view label, std::string_view value) {
    // The test is on the formatted value, so a formatter's empty result writes no line at all.
    if (isBlank(value)) return;
    appendIndent(b, indent);
    b.append("- ").append(label).append(": ").append(value).push_back('\n');
}

void appendMarkdownBoolBullet(std::string& b, std::string_view label, std::optional<bool> value) {
    appendMarkdownIndentedBoolBullet(b, 0, label, value);
}

void appendMarkdownIndentedBoolBullet(std::string& b, int indent, std::string_view label, std::optional<bool> value) {
    if (!value) return;
    // false is written as `false`; only an absent value is skipped.
    appendMarkdownIndentedBullet(b, indent, label, markdownInline(*value ? "true" : "false"));
}

void appendMarkdownIntBullet(std::string& b, std::string_view label, std::int64_t value) {
    // Negative values are written; only 0 is skipped.
    if (value == 0) return;
    appendMarkdownBullet(b, label, markdownInline(std::to_string(value)));
}

void appendMarkdownStringList(std::string& b, std::string_view label, const std::vector<std::string>& items) {
    if (items.empty()) return;
    // The header is written whenever the list has entries, even when every entry is blank.
    b.append("- ").append(label).append(":\n");
    for (const std::string& item : items) {
        if (isBlank(item)) continue;
        b.append("  - ").append(markdownListItemValue(item)).push_back('\n');
    }
}

void appendMarkdownIndentedCollectionHeader(std::string& b, int indent, std::string_view label) {
    appendIndent(b, indent);
    b.append("- ").append(label).append(":\n");
}

void appendMarkdownAnyBulletWithIndent(std::string& b, int indent, std::string_view label, const json::Value* value) {
    // What debugValuePresent rejects writes nothing, not even the label.
    if (!debugValuePresent(value)) return;
    // The value handed in is depth 0 and opens its entries like any item.
    appendMarkdownValueItem(b, indent, label, *value, 0);
}

}  // namespace tarnwell
