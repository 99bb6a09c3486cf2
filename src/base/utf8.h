#pragma once
// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF) and the case-insensitive comparison of names and keys.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwell {

// Length of the well-formed sequence starting at i, or 0 when the byte there
// does not start one (the caller then treats that single byte as bad).
inline std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) -> unsigned {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u;
    };
    auto cont = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
    unsigned c = at(0);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return (at(1) >= lo && at(1) <= hi && cont(at(2))) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return (at(1) >= lo && at(1) <= hi && cont(at(2)) && cont(at(3))) ? 4 : 0;
    }
    return 0;
}

// Decodes the well-formed sequence at i into cp and returns its length, or
// returns 0 (cp untouched) when the byte there does not start one.
inline std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    std::size_t n = utf8SequenceLength(s, i);
    auto lead = static_cast<char32_t>(static_cast<unsigned char>(s[i]));
    auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    switch (n) {
        case 1: cp = lead; break;
        case 2: cp = ((lead & 0x1F) << 6) | bits(1); break;
        case 3: cp = ((lead & 0x0F) << 12) | (bits(1) << 6) | bits(2); break;
        case 4: cp = ((lead & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3); break;
        default: break;
    }
    return n;
}

// Appends the UTF-8 form of a Unicode scalar value.
void appendUtf8(std::string& out, char32_t cp);

// Equal ignoring case, with simple Unicode case folding for the scripts that
// have case (Latin, Greek, Cyrillic); a byte that is not UTF-8 only equals
// itself. Used for key matching and name comparisons.
bool equalFold(std::string_view a, std::string_view b);

// The text with every letter of those scripts in simple lower case; bytes
// that are not well-formed UTF-8 are kept as they are.
std::string toLowerUnicode(std::string_view s);

}  // namespace tarnwell
