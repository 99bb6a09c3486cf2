#pragma once
// Small text helpers shared by every part of the program.
#include <string>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tarnwell {

// Trims Unicode white space (ASCII blanks, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at both ends.
std::string_view trimSpace(std::string_view s);

// Where the first occurrence of any of the needles starts in the text, or
// npos, in one pass: sixteen places are looked at a time (each needle's
// first byte and its least common other one), so a long text with few near
// misses is crossed at a fraction of a byte's work. An empty needle occurs
// at 0.
std::size_t findAnyText(std::string_view text, std::initializer_list<std::string_view> needles);

enum class SearchMethod;  // search_methods.h

// findAnyText with its needles prepared once, for a search that runs over
// many texts.
class TextSearch {
public:
    explicit TextSearch(std::initializer_list<std::string_view> needles);
    std::size_t find(std::string_view text) const;
    // By the given method, which must be available (search_methods.h).
    std::size_t findWith(std::string_view text, SearchMethod method) const;

private:
    std::vector<std::string> needles_;
    std::vector<std::size_t> rare_;  // the place of each needle's byte looked for beside its first
    bool anyEmpty_ = false;
};

// Whether any of the needles occurs in the text (see findAnyText).
bool containsAnyText(std::string_view text, std::initializer_list<std::string_view> needles);
inline std::string trimmed(std::string_view s) { return std::string(trimSpace(s)); }
// Blank: nothing left after trimming.
inline bool isBlank(std::string_view s) { return trimSpace(s).empty(); }

// The text without a leading UTF-8 byte-order mark (EF BB BF), which some
// editors put in front of a file they save; any other text as it is.
inline std::string_view withoutByteOrderMark(std::string_view s) {
    return s.starts_with("\xEF\xBB\xBF") ? s.substr(3) : s;
}

// A-Z to a-z; every other byte as it is.
std::string toLowerAscii(std::string_view s);

// The words of the text (split at runs of Unicode white space, line breaks
// included) joined with one blank; empty text for a blank text.
std::string collapseSpace(std::string_view s);

// Double-quoted with backslash escapes, so that odd bytes, controls and
// invisible characters in a value stay visible in a message.
std::string quotedText(std::string_view s);

// Appends each value, trimmed, unless it is blank or already present
// (entries and values are compared by their trimmed text).
void appendUniqueTrimmedStrings(std::vector<std::string>& target, const std::vector<std::string>& values);

}  // namespace tarnwell
