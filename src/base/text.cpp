#include "base/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "base/search_methods.h"
#include "base/utf8.h"

namespace tarnwell {

namespace {

// Size of the white-space character starting at i, or 0.
std::size_t spaceAt(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c < 0x80) return 0;
    auto byte = [&](std::size_t k) -> unsigned {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
    };
    if (c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && byte(1) == 0x80) {
        unsigned b = byte(2);
        if ((b >= 0x80 && b <= 0x8A) || b == 0xA8 || b == 0xA9 || b == 0xAF) return 3;
    }
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Size of a white-space character ending just before `end`, or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        std::size_t start = end - len;
        if (spaceAt(s, start) == len) return len;
    }
    return 0;
}

// Code points that would make a quoted value unreadable in a warning line:
// controls, white space other than the blank, separators and invisible
// format characters.
bool needsUnicodeEscape(char32_t cp) {
    return (cp >= 0x80 && cp <= 0xA0) || cp == 0xAD || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x2064) || cp == 0x3000 || cp == 0xFEFF;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t n = spaceAt(s, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t n = spaceBefore(s, end);
        if (n == 0 || end - n < begin) break;
        end -= n;
    }
    return s.substr(begin, end - begin);
}

std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

std::string collapseSpace(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = spaceAt(s, i);
        if (n == 0) {
            out.push_back(s[i++]);
            continue;
        }
        while (i < s.size() && (n = spaceAt(s, i)) != 0) i += n;
        if (!out.empty() && i < s.size()) out.push_back(' ');
    }
    return out;
}

void appendUniqueTrimmedStrings(std::vector<std::string>& target, const std::vector<std::string>& values) {
    if (values.empty()) return;
    // Entries already there count by their trimmed text: a state file written
    // by hand or by an older program may hold them with blanks around. The
    // texts are looked at where they lie; the target only grows once the new
    // ones are known, so none of the views can move under the search.
    std::vector<std::string_view> added;
    // Usually a few values meet a few dozen entries: comparing each value
    // with the entries and the values added before it (most differ in size
    // already) costs far less than hashing every entry's whole text. Many
    // go through a set.
    constexpr std::size_t kComparedPairs = 1024;
    if ((target.size() + values.size()) * values.size() <= kComparedPairs) {
        for (const std::string& v : values) {
            std::string_view t = trimSpace(v);
            if (t.empty() || std::find(added.begin(), added.end(), t) != added.end()) continue;
            const bool present = std::any_of(target.begin(), target.end(), [&](const std::string& e) {
                return e.size() >= t.size() && trimSpace(e) == t;
            });
            if (!present) added.push_back(t);
        }
    } else {
        std::unordered_set<std::string_view> seen;
        seen.reserve(target.size() + values.size());
        for (const std::string& e : target) {
            std::string_view t = trimSpace(e);
            if (!t.empty()) seen.insert(t);
        }
        for (const std::string& v : values) {
            std::string_view t = trimSpace(v);
            if (!t.empty() && seen.insert(t).second) added.push_back(t);
        }
    }
    target.insert(target.end(), added.begin(), added.end());
}

std::string quotedText(std::string_view s) {
    std::string out = "\"";
    char buf[16];
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = decodeUtf8(s, i, cp);
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
            out.append(buf);
            ++i;
            continue;
        }
        switch (cp) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\a': out.append("\\a"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '\v': out.append("\\v"); break;
            default:
                if (cp < 0x20 || cp == 0x7F) {
                    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
                    out.append(buf);
                } else if (needsUnicodeEscape(cp)) {
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
                    out.append(buf);
                } else {
                    out.append(s.substr(i, n));
                }
        }
        i += n;
    }
    out.push_back('"');
    return out;
}

namespace {

// Two bytes of each needle, its first and its least common other one in the
// text the program searches (prose, JSON and code), are looked for at
// sixteen places at once: only where both agree, for any needle, is that
// needle compared. The first bytes of all needles are read in one load; the
// rare byte keeps the places to compare few, where the first and last bytes
// of a needle of common letters would stop the search at almost every
// block. The block loop returns the place of a match, or npos with `i`
// where it stopped.
constexpr std::size_t kNotFound = std::string_view::npos;

// How common a byte is in such text: the bytes listed, most common first,
// and every other byte as rare as can be.
constexpr std::string_view kCommonBytes =
    " etaoinsrhldcu\"mfpgwybv,k:.0123456789-_/TSACIEROPN{}[]\nxjqzLMDBHFUWGYVKJXQZ=()<>;'\\*#@+&%$!?|~^`";

constexpr std::array<unsigned char, 256> kCommonness = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t at = 0; at < kCommonBytes.size(); ++at) {
        table[static_cast<unsigned char>(kCommonBytes[at])] = static_cast<unsigned char>(kCommonBytes.size() - at);
    }
    return table;
}();

unsigned commonness(unsigned char byte) { return kCommonness[byte]; }

// The place of the needle's least common byte after its first (the first
// for a one-byte needle), of another value than the first where it has one.
std::size_t rareByte(std::string_view needle) {
    std::size_t rare = 0;
    for (std::size_t k = 1; k < needle.size(); ++k) {
        const bool differs = needle[k] != needle[0];
        const bool rareDiffers = rare != 0 && needle[rare] != needle[0];
        if (rare == 0 || (differs && !rareDiffers) ||
            (differs == rareDiffers &&
             commonness(static_cast<unsigned char>(needle[k])) < commonness(static_cast<unsigned char>(needle[rare])))) {
            rare = k;
        }
    }
    return rare;
}

template <std::size_t N>
struct NeedleSet {
    std::string_view needles[N];
    std::size_t rare[N];
    std::size_t longest = 0;

    NeedleSet(const std::string* n, const std::size_t* r) {
        for (std::size_t k = 0; k < N; ++k) {
            needles[k] = n[k];
            rare[k] = r[k];
            longest = std::max(longest, needles[k].size());
        }
    }
    // Whether a needle starts at `at`, where the longest one still fits.
    bool matchAt(const char* at) const {
        for (std::size_t k = 0; k < N; ++k) {
            const std::string_view n = needles[k];
            if (at[0] == n[0] && at[rare[k]] == n[rare[k]] && std::memcmp(at, n.data(), n.size()) == 0) return true;
        }
        return false;
    }
};

#if defined(__SSE2__)
// Where, of the sixteen places from `at` on, a needle's two bytes agree: a
// byte of all ones at each.
template <std::size_t N>
__m128i blockCandidates(const char* at, const NeedleSet<N>& set, const __m128i (&firsts)[N],
                        const __m128i (&rares)[N]) {
    __m128i found = _mm_setzero_si128();
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    for (std::size_t k = 0; k < N; ++k) {
        const __m128i rare = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + set.rare[k]));
        found = _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi8(first, firsts[k]), _mm_cmpeq_epi8(rare, rares[k])));
    }
    return found;
}

std::uint64_t candidateBits(__m128i found) { return static_cast<std::uint64_t>(_mm_movemask_epi8(found)); }

template <std::size_t N>
std::size_t findSse2(std::string_view text, const NeedleSet<N>& set, std::size_t& i) {
    const char* t = text.data();
    __m128i firsts[N], rares[N];
    for (std::size_t k = 0; k < N; ++k) {
        firsts[k] = _mm_set1_epi8(set.needles[k][0]);
        rares[k] = _mm_set1_epi8(set.needles[k][set.rare[k]]);
    }
    auto firstMatch = [&](std::uint64_t candidates) {
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(candidates));
            if (set.matchAt(t + at)) return at;
        }
        return kNotFound;
    };
    // Four blocks a step: a step without a candidate, the usual one, costs
    // one test.
    for (; i + set.longest - 1 + 64 <= text.size(); i += 64) {
        const __m128i f0 = blockCandidates(t + i, set, firsts, rares);
        const __m128i f1 = blockCandidates(t + i + 16, set, firsts, rares);
        const __m128i f2 = blockCandidates(t + i + 32, set, firsts, rares);
        const __m128i f3 = blockCandidates(t + i + 48, set, firsts, rares);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(f0, f1), _mm_or_si128(f2, f3))) == 0) continue;
        const std::uint64_t candidates = candidateBits(f0) | (candidateBits(f1) << 16) | (candidateBits(f2) << 32) |
                                         (candidateBits(f3) << 48);
        if (const std::size_t at = firstMatch(candidates); at != kNotFound) return at;
    }
    for (; i + set.longest - 1 + 16 <= text.size(); i += 16) {
        if (const std::size_t at = firstMatch(candidateBits(blockCandidates(t + i, set, firsts, rares)));
            at != kNotFound) {
            return at;
        }
    }
    return kNotFound;
}
#endif

// The search for N needles, none empty, by the given method; the blocks
// leave what is too short for them to the plain search.
template <std::size_t N>
std::size_t findAnyOf(std::string_view text, const std::string* needles, const std::size_t* rare, SearchMethod method) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (method == SearchMethod::Sse2Blocks) {
        const NeedleSet<N> set(needles, rare);
        if (const std::size_t at = findSse2(text, set, i); at != kNotFound) return at;
    }
#endif
    // The rest: a needle may start anywhere from i on.
    std::size_t first = kNotFound;
    for (std::size_t k = 0; k < N; ++k) first = std::min(first, text.find(needles[k], i));
    return first;
}

SearchMethod fastestSearchMethod() {
#if defined(__SSE2__)
    return SearchMethod::Sse2Blocks;
#else
    return SearchMethod::Plain;
#endif
}

}  // namespace

bool searchMethodAvailable(SearchMethod method) {
    switch (method) {
        case SearchMethod::Plain: return true;
#if defined(__SSE2__)
        case SearchMethod::Sse2Blocks: return true;
#else
        case SearchMethod::Sse2Blocks: return false;
#endif
    }
    return false;
}

TextSearch::TextSearch(std::initializer_list<std::string_view> needles) {
    needles_.reserve(needles.size());
    for (std::string_view n : needles) {
        if (n.empty()) anyEmpty_ = true;
        needles_.emplace_back(n);
        if (!n.empty()) rare_.push_back(rareByte(n));
    }
}

std::size_t TextSearch::find(std::string_view text) const { return findWith(text, fastestSearchMethod()); }

std::size_t TextSearch::findWith(std::string_view text, SearchMethod method) const {
    if (anyEmpty_) return 0;
    const std::string* n = needles_.data();
    const std::size_t* p = rare_.data();
    switch (needles_.size()) {
        case 0: return kNotFound;
        case 1: return findAnyOf<1>(text, n, p, method);
        case 2: return findAnyOf<2>(text, n, p, method);
        case 3: return findAnyOf<3>(text, n, p, method);
        default: {
            std::size_t first = kNotFound;
            for (std::size_t k = 0; k < needles_.size(); ++k) {
                first = std::min(first, findAnyOf<1>(text, n + k, p + k, method));
            }
            return first;
        }
    }
}

std::size_t findAnyTextWith(std::string_view text, std::initializer_list<std::string_view> needles, SearchMethod method) {
    return TextSearch(needles).findWith(text, method);
}

std::size_t findAnyText(std::string_view text, std::initializer_list<std::string_view> needles) {
    return TextSearch(needles).find(text);
}

bool containsAnyText(std::string_view text, std::initializer_list<std::string_view> needles) {
    return findAnyText(text, needles) != std::string_view::npos;
}

}  // namespace tarnwell
