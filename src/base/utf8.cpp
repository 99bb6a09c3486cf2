#include "base/utf8.h"

namespace tarnwell {

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// Decodes one UTF-8 rune; a bad byte comes back as a value outside Unicode
// with size 1, so that it never folds and compares by byte.
char32_t decodeRune(std::string_view s, std::size_t i, std::size_t& size) {
    char32_t cp = 0;
    size = decodeUtf8(s, i, cp);
    if (size != 0) return cp;
    size = 1;
    return 0x110000 + static_cast<unsigned char>(s[i]);
}

// Simple lower-case mapping for Latin, Greek and Cyrillic, plus the two
// compatibility letters (Kelvin sign, angstrom sign) whose lower case is a
// common letter.
char32_t lowerRune(char32_t r) {
    if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
    if (r == 0x212A) return 'k';
    if (r == 0x212B) return 0xE5;
    if (r == 0x130) return 'i';
    if (r >= 0xC0 && r <= 0xDE && r != 0xD7) return r + 32;
    if (r >= 0x100 && r <= 0x137) return r | 1;
    if (r >= 0x139 && r <= 0x148) return (r % 2 == 1) ? r + 1 : r;
    if (r >= 0x14A && r <= 0x177) return r | 1;
    if (r == 0x178) return 0xFF;
    if (r >= 0x179 && r <= 0x17E) return (r % 2 == 1) ? r + 1 : r;
    if (r >= 0x391 && r <= 0x3AB && r != 0x3A2) return r + 32;
    if (r >= 0x400 && r <= 0x40F) return r + 80;
    if (r >= 0x410 && r <= 0x42F) return r + 32;
    if (r >= 0x460 && r <= 0x4FF) return r | 1;
    return r;
}

// Folding goes one step further than lower case for the letters that have
// a second lower-case form (long s, final sigma); the dotted and dotless i
// fold with nothing.
char32_t foldRune(char32_t r) {
    if (r == 0x017F) return 's';
    if (r == 0x3C2) return 0x3C3;
    if (r == 0x130 || r == 0x131) return r;
    return lowerRune(r);
}

}  // namespace

bool equalFold(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            if (ca != cb) {
                char la = (ca >= 'A' && ca <= 'Z') ? static_cast<char>(ca + 32) : static_cast<char>(ca);
                char lb = (cb >= 'A' && cb <= 'Z') ? static_cast<char>(cb + 32) : static_cast<char>(cb);
                if (la != lb) return false;
            }
            ++i;
            ++j;
            continue;
        }
        std::size_t sa = 0, sb = 0;
        char32_t ra = decodeRune(a, i, sa);
        char32_t rb = decodeRune(b, j, sb);
        if (ra != rb && foldRune(ra) != foldRune(rb)) return false;
        i += sa;
        j += sb;
    }
    return i == a.size() && j == b.size();
}

std::string toLowerUnicode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t size = 0;
        char32_t r = decodeRune(s, i, size);
        char32_t lower = r <= 0x10FFFF ? lowerRune(r) : r;
        if (lower == r) {
            out.append(s.substr(i, size));
        } else {
            appendUtf8(out, lower);
        }
        i += size;
    }
    return out;
}

}  // namespace tarnwell
