#include "json/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#endif

#include "base/cpu.h"
#include "base/utf8.h"
#include "json/escape_paths.h"

namespace tarnwell::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void newlineAndIndent(Writer& w) {
    w.out.push_back('\n');
    w.out.append(w.frames.size() * 2, ' ');
}

void passToSink(Writer& w) {
    if (w.sink && w.out.size() >= w.sinkAt) {
        w.sink(w.out);
        w.out.clear();
    }
}

// Called before every value: separates array elements. In an object the key
// already did that work.
void beforeValue(Writer& w) {
    if (w.frames.empty() || !w.frames.back().array) return;
    passToSink(w);
    Writer::Frame& f = w.frames.back();
    if (f.count > 0) w.out.push_back(',');
    if (w.indent) newlineAndIndent(w);
    ++f.count;
}

// "-1.2345e+19" -> "-12345000000000000000": the digits of a scientific form
// with an exponent at least as large as its count of fraction digits.
std::string expandExponent(std::string_view scientific) {
    const std::size_t e = scientific.find('e');
    std::string out;
    std::size_t digits = 0;
    for (char c : scientific.substr(0, e)) {
        if (c == '.') continue;
        out.push_back(c);
        if (c != '-') ++digits;
    }
    int exponent = 0;
    std::from_chars(scientific.data() + e + 2, scientific.data() + scientific.size(), exponent);
    out.append(static_cast<std::size_t>(exponent) + 1 - digits, '0');
    return out;
}

void closeFrame(Writer& w, char close) {
    std::size_t count = w.frames.empty() ? 0 : w.frames.back().count;
    if (!w.frames.empty()) w.frames.pop_back();
    if (count > 0 && w.indent) newlineAndIndent(w);
    w.out.push_back(close);
}

char* put(char* to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// The JSON form of one byte inside a string: the byte itself, or its escape.
struct byteForm {
    char text[7];
    unsigned char length;
};

constexpr std::array<byteForm, 256> kByteForms = [] {
    std::array<byteForm, 256> forms{};
    for (int c = 0; c < 256; ++c) {
        byteForm& f = forms[c];
        auto set = [&f](std::string_view text) {
            for (std::size_t k = 0; k < text.size(); ++k) f.text[k] = text[k];
            f.length = static_cast<unsigned char>(text.size());
        };
        switch (c) {
            case '"': set("\\\""); break;
            case '\\': set("\\\\"); break;
            case '\n': set("\\n"); break;
            case '\r': set("\\r"); break;
            case '\t': set("\\t"); break;
            case '\b': set("\\b"); break;
            case '\f': set("\\f"); break;
            default:
                if (c < 0x20 || c == '<' || c == '>' || c == '&') {
                    set("\\u00");
                    f.text[4] = kHex[c >> 4];
                    f.text[5] = kHex[c & 0xF];
                    f.length = 6;
                } else {
                    f.text[0] = static_cast<char>(c);
                    f.length = 1;
                }
        }
    }
    return forms;
}();

// Writes the byte at p[i], or U+2028 / U+2029 when they start there, and
// returns how many bytes of p it took.
std::size_t writeMarked(char*& to, const unsigned char* p, std::size_t i, std::size_t n) {
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9.
    if (p[i] == 0xE2 && i + 2 < n && p[i + 1] == 0x80 && (p[i + 2] & 0xFE) == 0xA8) {
        to = put(to, p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029");
        return 3;
    }
    const byteForm& form = kByteForms[p[i]];
    std::memcpy(to, &form, sizeof form);
    to += form.length;
    return 1;
}

// The plain tail of a text, and short texts: a byte at a time.
char* writeWellFormedTail(char* to, const unsigned char* p, std::size_t i, std::size_t n) {
    while (i < n) {
        if (p[i] != 0xE2 && kByteForms[p[i]].length == 1) {
            *to++ = static_cast<char>(p[i++]);
        } else {
            i += writeMarked(to, p, i, n);
        }
    }
    return to;
}

#if defined(__SSE2__)

// Sixteen bytes with no U+2028 or U+2029 among them, from the table: no
// branch that depends on where their marks lie.
char* writeSixteenFromTable(char* to, const unsigned char* at) {
    for (std::size_t k = 0; k < 16; ++k) {
        const byteForm& form = kByteForms[at[k]];
        std::memcpy(to, &form, sizeof form);
        to += form.length;
    }
    return to;
}

// The bytes of a 16-byte block that need a look, as a bit mask (bit k for
// byte k): those of well-formed UTF-8 that are not written as they are,
// which are control characters, the quote, the backslash, "<", ">", "&",
// and E2, which starts U+2028 and U+2029.
inline unsigned marksOf(__m128i x) {
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
    __m128i m = _mm_or_si128(control, _mm_cmpeq_epi8(x, _mm_set1_epi8('"')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('<')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('>')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('&')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xE2))));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

// Text known to be well-formed UTF-8, sixteen bytes at a time: each block is
// copied whole, and the marks of a block are written one after the other,
// each followed by a copy of the sixteen bytes behind it, which reach at
// least to the next mark (the caller leaves room for the sixteen-byte
// stores).
char* writeWellFormed(char* to, const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i + 16 <= n) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
        unsigned marks = marksOf(block);
        if (marks == 0) {
            to += 16;
            i += 16;
            continue;
        }
        // A block with marks but no E2 (so no U+2028 or U+2029 to look
        // for) is written a byte at a time from the table: no branch that
        // depends on where its marks lie.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(0xE2)))) == 0) {
            to = writeSixteenFromTable(to, p + i);
            i += 16;
            continue;
        }
        for (;;) {
            // Bit 0 of marks stands for p[i].
            const unsigned plain = static_cast<unsigned>(std::countr_zero(marks));
            to += plain;
            i += plain;
            marks >>= plain;
            const std::size_t took = writeMarked(to, p, i, n);
            i += took;
            marks >>= took;
            if (marks == 0 || i + 16 > n) break;
            block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
        }
    }
    return writeWellFormedTail(to, p, i, n);
}

// With SSSE3 a block whose marks all take a two-byte escape (the quote,
// the backslash, \b \t \n \f \r) is written in two shuffles, one for each
// half of eight bytes: the half's bytes, the controls among them turned
// into their letters, stand in lanes 0-7 and backslashes in lanes 8-15, and
// the shuffle for the half's eight-bit mask of marks puts a backslash in
// front of each marked byte. Plain blocks take the same way, which costs
// less than a branch that text thick with escapes would often mispredict.
struct Spreads {
    alignas(16) std::array<std::array<unsigned char, 16>, 256> shuffles;
    std::array<unsigned char, 256> lengths;  // bytes written for the half: 8 and one per mark
};

constexpr Spreads kSpreads = [] {
    Spreads s{};
    for (unsigned marks = 0; marks < 256; ++marks) {
        std::size_t j = 0;
        for (unsigned k = 0; k < 8; ++k) {
            if (marks & (1u << k)) s.shuffles[marks][j++] = 8;
            s.shuffles[marks][j++] = static_cast<unsigned char>(k);
        }
        s.lengths[marks] = static_cast<unsigned char>(j);
        while (j < 16) s.shuffles[marks][j++] = 0x80;  // lanes past the output: zero
    }
    return s;
}();

// The kind of each byte is looked up by its high and by its low four bits;
// a kind's bit is set in both lookups only for its own bytes: 0x01 \b \t \n
// \f \r, 0x02 other controls below 0x10, 0x04 controls 0x10-0x1F, 0x08 '"',
// 0x10 '&', 0x20 '<' '>', 0x40 '\\', 0x80 E2.
constexpr std::array<unsigned char, 16> kKindByHigh = {0x03, 0x04, 0x18, 0x20, 0, 0x40, 0, 0,
                                                       0,    0,    0,    0,    0, 0,    0x80, 0};
constexpr std::array<unsigned char, 16> kKindByLow = {0x06, 0x06, 0x8E, 0x06, 0x06, 0x06, 0x16, 0x06,
                                                      0x05, 0x05, 0x05, 0x06, 0x65, 0x05, 0x26, 0x06};
constexpr char kTwoByteKinds = 0x49;  // \b \t \n \f \r, '"', '\\'
constexpr char kSixByteKinds = 0x36;  // the other controls, '&', '<', '>'
// Bytes below 0x10 moved up by 0x70 stay below 0x80 and find their letter
// by their low four bits; every other byte reaches 0x80 or more and finds 0.
// The larger of byte and find is what follows the backslash, or the byte.
constexpr std::array<unsigned char, 16> kControlLetters = {0,   0,   0,   0, 0,   0,   0, 0,
                                                           'b', 't', 'n', 0, 'f', 'r', 0, 0};

// A table of sixteen bytes as a vector.
__attribute__((target("ssse3"))) inline __m128i asVector(std::array<unsigned char, 16> table) {
    __m128i v;
    std::memcpy(&v, table.data(), sizeof v);
    return v;
}

// Eight bytes (lanes 0-7, backslashes in lanes 8-15) with a backslash in
// front of each marked one. Stores sixteen bytes.
__attribute__((target("ssse3"))) inline void writeSpreadHalf(char*& to, __m128i bytesAndBackslashes,
                                                            unsigned halfMarks) {
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreads.shuffles[halfMarks].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytesAndBackslashes, shuffle));
    to += kSpreads.lengths[halfMarks];
}

// Writes the sixteen bytes at `at` and returns true, or returns false
// without writing when one of them starts U+2028 or U+2029. Two more bytes
// behind them must be readable. ORs the bytes' high bits into `high`.
// Stores reach 32 bytes past `to`.
__attribute__((target("ssse3"))) inline bool writeBlock(char*& to, const unsigned char* at, unsigned& high) {
    const __m128i byHigh = asVector(kKindByHigh);
    const __m128i byLow = asVector(kKindByLow);
    const __m128i twoByte = _mm_set1_epi8(kTwoByteKinds);
    const __m128i sixByte = _mm_set1_epi8(kSixByteKinds);
    const __m128i fourBits = _mm_set1_epi8(0x0F);
    const __m128i zero = _mm_setzero_si128();

    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    high |= static_cast<unsigned>(_mm_movemask_epi8(x));
    const __m128i kind = _mm_and_si128(_mm_shuffle_epi8(byHigh, _mm_and_si128(_mm_srli_epi16(x, 4), fourBits)),
                                       _mm_shuffle_epi8(byLow, _mm_and_si128(x, fourBits)));
    auto maskOf = [&](__m128i bits) {
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(kind, bits), zero))) & 0xFFFF;
    };
    if (const unsigned e2 = static_cast<unsigned>(_mm_movemask_epi8(kind)); e2 != 0) {
        // U+2028 and U+2029 are E2 80 A8 / E2 80 A9.
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
        const __m128i separator = _mm_and_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(-0x80)),
                                                _mm_cmpeq_epi8(_mm_or_si128(third, _mm_set1_epi8(1)), _mm_set1_epi8(-0x57)));
        if ((e2 & static_cast<unsigned>(_mm_movemask_epi8(separator))) != 0) return false;
    }
    if (maskOf(sixByte) != 0) {
        to = writeSixteenFromTable(to, at);  // a six-byte escape
        return true;
    }
    const __m128i letters =
        _mm_max_epu8(x, _mm_shuffle_epi8(asVector(kControlLetters), _mm_adds_epu8(x, _mm_set1_epi8(0x70))));
    const __m128i backslashes = _mm_set1_epi8('\\');
    const unsigned marks = maskOf(twoByte);
    writeSpreadHalf(to, _mm_unpacklo_epi64(letters, backslashes), marks & 0xFF);
    writeSpreadHalf(to, _mm_unpackhi_epi64(letters, backslashes), marks >> 8);
    return true;
}

// Any text, sixteen bytes at a time, as if it were well-formed UTF-8; sets
// `ascii` when no byte had its high bit set. A block is written only with
// eighteen bytes or more still to come, whose room of six bytes each
// holds its stores.
__attribute__((target("ssse3"))) char* writeWellFormedSsse3(char* to, const unsigned char* p, std::size_t n,
                                                           bool& ascii) {
    unsigned high = 0;
    std::size_t i = 0;
    while (i + 18 <= n) {
        if (writeBlock(to, p + i, high)) {
            i += 16;
        } else {
            // A byte at a time up to the block's end, or past it when
            // U+2028 or U+2029 crosses it.
            for (const std::size_t end = i + 16; i < end;) i += writeMarked(to, p, i, n);
        }
    }
    // The last bytes, fewer than eighteen, a byte at a time.
    unsigned char last = 0;
    while (i < n) {
        last |= p[i];
        i += writeMarked(to, p, i, n);
    }
    ascii = high == 0 && last < 0x80;
    return to;
}

// The bytes whose kind shares a bit with `bits`, one bit each.
__attribute__((target("avx2"))) inline unsigned kindMask32(__m256i kind, __m256i bits) {
    return ~static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(kind, bits), _mm256_setzero_si256())));
}

// The flags of the UTF-8 check below: what a pair of bytes may be wrong by.
namespace utf8check {
constexpr unsigned char kTooShort = 1 << 0;   // a lead byte, then no continuation
constexpr unsigned char kTooLong = 1 << 1;    // ASCII, then a continuation
constexpr unsigned char kOverlong3 = 1 << 2;  // E0 80-9F
constexpr unsigned char kTooLarge = 1 << 3;   // F4 90-BF, F5-FF
constexpr unsigned char kSurrogate = 1 << 4;  // ED A0-BF
constexpr unsigned char kOverlong2 = 1 << 5;  // C0, C1
constexpr unsigned char kTooLarge1000 = 1 << 6;  // F5-FF 80-8F
constexpr unsigned char kOverlong4 = 1 << 6;     // F0 80-8F
constexpr unsigned char kTwoConts = 1 << 7;      // two continuations in a row
constexpr unsigned char kCarry = kTooShort | kTooLong | kTwoConts;
}  // namespace utf8check

// A table of sixteen bytes in both lanes: the byte shuffles look up within
// each lane.
__attribute__((target("avx2"))) inline __m256i inBothLanes(std::array<unsigned char, 16> lane) {
    __m128i half;
    std::memcpy(&half, lane.data(), sizeof half);
    return _mm256_broadcastsi128_si256(half);
}

// Checks, along the way, that the bytes of a block are well-formed UTF-8
// (the lookup method of Keiser and Lemire, as simdjson validates): a
// sequence is judged where each of its bytes after the first lies, from
// that byte and the three before it. `errors` gathers the failures.
__attribute__((target("avx2"))) inline void checkUtf8Block(__m256i x, __m256i xHigh, const unsigned char* at,
                                                          __m256i& errors) {
    using namespace utf8check;
    const __m256i prev1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    const __m256i prev2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 2));
    const __m256i prev3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 3));
    if ((_mm256_movemask_epi8(x) | _mm256_movemask_epi8(prev3)) == 0) return;  // ASCII alone
    const __m256i fourBits = _mm256_set1_epi8(0x0F);
    const __m256i byte1High = _mm256_shuffle_epi8(
        inBothLanes({kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
                     kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                     kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4}),
        _mm256_and_si256(_mm256_srli_epi16(prev1, 4), fourBits));
    const __m256i byte1Low = _mm256_shuffle_epi8(
        inBothLanes({kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                     kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                     kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                     kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                     kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                     kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
                     kCarry | kTooLarge | kTooLarge1000}),
        _mm256_and_si256(prev1, fourBits));
    const __m256i byte2High = _mm256_shuffle_epi8(
        inBothLanes({kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                     kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
                     kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
                     kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
                     kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
                     kTooShort}),
        xHigh);
    const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
    // A byte two after a three- or four-byte lead, or three after a
    // four-byte one, must be a continuation.
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i mustContinue = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(-0x80));
    errors = _mm256_or_si256(errors, _mm256_xor_si256(mustContinue, special));
}

// writeBlock with AVX2, thirty-two bytes at a time: the kinds of the bytes
// of both sixteen-byte lanes at once, then each of the four halves of eight
// bytes spread by its own shuffle; the bytes' UTF-8 is checked on the way
// (checkUtf8Block). Compiled for AVX2 throughout: in the VEX encoding the
// steps need no register copies (the SSSE3 path alone, so compiled, already
// ran faster in a whole event). Three bytes before the thirty-two and two
// behind them must be readable; stores reach 64 bytes past `to`.
__attribute__((target("avx2"))) inline bool writeBlock32(char*& to, const unsigned char* at, __m256i& errors) {
    const __m256i byHigh = inBothLanes(kKindByHigh);
    const __m256i byLow = inBothLanes(kKindByLow);
    const __m256i fourBits = _mm256_set1_epi8(0x0F);

    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i xHigh = _mm256_and_si256(_mm256_srli_epi16(x, 4), fourBits);
    checkUtf8Block(x, xHigh, at, errors);
    const __m256i kind =
        _mm256_and_si256(_mm256_shuffle_epi8(byHigh, xHigh), _mm256_shuffle_epi8(byLow, _mm256_and_si256(x, fourBits)));
    if (const unsigned e2 = static_cast<unsigned>(_mm256_movemask_epi8(kind)); e2 != 0) {
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
        const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
        const __m256i separator =
            _mm256_and_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8(-0x80)),
                             _mm256_cmpeq_epi8(_mm256_or_si256(third, _mm256_set1_epi8(1)), _mm256_set1_epi8(-0x57)));
        if ((e2 & static_cast<unsigned>(_mm256_movemask_epi8(separator))) != 0) return false;
    }
    if (kindMask32(kind, _mm256_set1_epi8(kSixByteKinds)) != 0) {
        to = writeSixteenFromTable(to, at);  // a six-byte escape
        to = writeSixteenFromTable(to, at + 16);
        return true;
    }
    const __m256i letters = _mm256_max_epu8(
        x, _mm256_shuffle_epi8(inBothLanes(kControlLetters), _mm256_adds_epu8(x, _mm256_set1_epi8(0x70))));
    const unsigned marks = kindMask32(kind, _mm256_set1_epi8(kTwoByteKinds));
    const __m128i backslashes = _mm_set1_epi8('\\');
    const __m128i lowLane = _mm256_castsi256_si128(letters);
    const __m128i highLane = _mm256_extracti128_si256(letters, 1);
    writeSpreadHalf(to, _mm_unpacklo_epi64(lowLane, backslashes), marks & 0xFF);
    writeSpreadHalf(to, _mm_unpackhi_epi64(lowLane, backslashes), (marks >> 8) & 0xFF);
    writeSpreadHalf(to, _mm_unpacklo_epi64(highLane, backslashes), (marks >> 16) & 0xFF);
    writeSpreadHalf(to, _mm_unpackhi_epi64(highLane, backslashes), marks >> 24);
    return true;
}

// Any text along the way of writeWellFormedSsse3, with AVX2; sets
// `wellFormed` when it is well-formed UTF-8, else what was written must be
// written again. A block needs the three bytes before it (zeros before the
// text's start) and two behind it; the first block of a text, and the last
// bytes, fewer than 34, go from a copy that has them. In the last copy
// plain letters follow the text: one byte each, cut off again, and where a
// sequence breaks off at the text's end they are what the check finds.
__attribute__((target("avx2"))) char* writeWellFormedAvx2(char* to, const unsigned char* p, std::size_t n,
                                                         bool& wellFormed) {
    // A byte at a time from p[i] up to `end`, or past it when U+2028 or
    // U+2029 crosses it. Kept apart from the blocks' pointer, which thus
    // stays in a register.
    auto byBytes = [p, n](char* at, std::size_t& i, std::size_t end) {
        while (i < end) i += writeMarked(at, p, i, n);
        return at;
    };
    // The bytes from p[i] on (up to 34 of them, then the filler), behind the
    // three before them.
    auto copyFrom = [p, n](unsigned char (&block)[37], std::size_t i) {
        std::memset(block, 'a', sizeof block);
        for (std::size_t k = 1; k <= 3; ++k) block[3 - k] = i >= k ? p[i - k] : 0;
        std::memcpy(block + 3, p + i, std::min<std::size_t>(n - i, 34));
    };
    __m256i errors = _mm256_setzero_si256();
    unsigned char block[37];
    std::size_t i = 0;
    if (n >= 34) {
        copyFrom(block, 0);
        if (writeBlock32(to, block + 3, errors)) {
            i = 32;
        } else {
            to = byBytes(to, i, 32);
        }
    }
    while (i + 34 <= n) {
        if (writeBlock32(to, p + i, errors)) {
            i += 32;
        } else {
            to = byBytes(to, i, i + 32);
        }
    }
    while (i < n) {
        const std::size_t take = std::min<std::size_t>(n - i, 32);
        copyFrom(block, i);
        if (writeBlock32(to, block + 3, errors)) {
            to -= 32 - take;
            i += take;
        } else {
            to = byBytes(to, i, i + take);
        }
    }
    // A text whose last block was whole may still end inside a sequence.
    const bool brokenOff = n > 0 && (p[n - 1] >= 0xC0 || (n > 1 && p[n - 2] >= 0xE0) || (n > 2 && p[n - 3] >= 0xF0));
    wellFormed = _mm256_testz_si256(errors, errors) && !brokenOff;
    return to;
}

#endif

// Any other text: a byte that does not start a well-formed sequence is
// written as U+FFFD.
char* writeAnyText(char* to, std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            const byteForm& form = kByteForms[c];
            std::memcpy(to, &form, sizeof form);
            to += form.length;
            ++i;
            continue;
        }
        const std::size_t len = utf8SequenceLength(s, i);
        if (len == 0) {
            to = put(to, "\\ufffd");
            ++i;
        } else {
            to = writeWellFormedTail(to, p + i, 0, len);
            i += len;
        }
    }
    return to;
}

char* writeText(char* to, std::string_view s, [[maybe_unused]] EscapePath path) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__SSE2__)
    if (path == EscapePath::Ssse3Blocks || path == EscapePath::Avx2Blocks) {
        // Written first and checked after (the AVX2 path checks as it
        // writes): text of ASCII alone needs no check, and for keys and
        // short values the check's call costs more than the writing.
        // Ill-formed text is written again.
        if (path == EscapePath::Avx2Blocks) {
            bool wellFormed = false;
            char* end = writeWellFormedAvx2(to, p, s.size(), wellFormed);
            return wellFormed ? end : writeAnyText(to, s);
        }
        bool ascii = false;
        char* end = writeWellFormedSsse3(to, p, s.size(), ascii);
        return ascii || simdjson::validate_utf8(s.data(), s.size()) ? end : writeAnyText(to, s);
    }
#endif
    if (!simdjson::validate_utf8(s.data(), s.size())) return writeAnyText(to, s);
#if defined(__SSE2__)
    if (path == EscapePath::Sse2Blocks) return writeWellFormed(to, p, s.size());
#endif
    return writeWellFormedTail(to, p, 0, s.size());
}

EscapePath fastestEscapePath() {
#if defined(__SSE2__)
    if (cpu().avx2) return EscapePath::Avx2Blocks;
    return cpu().ssse3 ? EscapePath::Ssse3Blocks : EscapePath::Sse2Blocks;
#else
    return EscapePath::ByteAtATime;
#endif
}

}  // namespace

bool escapePathAvailable(EscapePath path) {
    switch (path) {
        case EscapePath::ByteAtATime: return true;
#if defined(__SSE2__)
        case EscapePath::Sse2Blocks: return true;
        case EscapePath::Ssse3Blocks: return cpu().ssse3;
        case EscapePath::Avx2Blocks: return cpu().avx2;
#else
        case EscapePath::Sse2Blocks:
        case EscapePath::Ssse3Blocks:
        case EscapePath::Avx2Blocks: return false;
#endif
    }
    return false;
}

void appendQuotedWith(std::string& out, std::string_view s, EscapePath path) {
    // At most six bytes ("\u00XX") for each byte, the quotes, and room for
    // the stores of the last block, whose padding is written before it is
    // cut off.
    const std::size_t start = out.size();
    out.resize_and_overwrite(start + 6 * s.size() + 2 + 64, [&](char* buf, std::size_t) {
        char* to = buf + start;
        *to++ = '"';
        to = writeText(to, s, path);
        *to++ = '"';
        return static_cast<std::size_t>(to - buf);
    });
}

void appendQuoted(std::string& out, std::string_view s) { appendQuotedWith(out, s, fastestEscapePath()); }

bool avx2FindsWellFormed(std::string_view s) {
    bool wellFormed = false;
#if defined(__SSE2__)
    std::string out(6 * s.size() + 128, '\0');
    writeWellFormedAvx2(out.data(), reinterpret_cast<const unsigned char*>(s.data()), s.size(), wellFormed);
#endif
    return wellFormed;
}

std::string formatNumber(double d) {
    if (std::isnan(d) || std::isinf(d)) return "null";  // never produced by parsed input
    if (d == 0) return std::signbit(d) ? "-0" : "0";
    char buf[64];
    double a = std::fabs(d);
    if (a >= 1e-6 && a < 0x1p53) {
        auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        return std::string(buf, r.ptr);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    if (a >= 0x1p53 && a < 1e21) {
        // From 2^53 on every double is a whole number whose exact digits are
        // more than it takes to read it back: the shortest digits, padded
        // with zeros (12345678901234567890 -> 12345678901234567000).
        return expandExponent(s);
    }
    // "1e-07" -> "1e-7": a float64 encoder drops the exponent's leading zero.
    std::size_t n = s.size();
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    return s;
}

void beginObject(Writer& w) {
    beforeValue(w);
    w.out.push_back('{');
    w.frames.push_back({false, 0});
}

void endObject(Writer& w) { closeFrame(w, '}'); }

void beginArray(Writer& w) {
    beforeValue(w);
    w.out.push_back('[');
    w.frames.push_back({true, 0});
}

void endArray(Writer& w) { closeFrame(w, ']'); }

void writeKey(Writer& w, std::string_view key) {
    passToSink(w);
    if (!w.frames.empty()) {
        Writer::Frame& f = w.frames.back();
        if (f.count > 0) w.out.push_back(',');
        ++f.count;
    }
    if (w.indent) newlineAndIndent(w);
    appendQuoted(w.out, key);
    w.out.append(w.indent ? ": " : ":");
}

void writeNull(Writer& w) {
    beforeValue(w);
    w.out.append("null");
}

void writeBool(Writer& w, bool b) {
    beforeValue(w);
    w.out.append(b ? "true" : "false");
}

void writeNumber(Writer& w, double d) {
    beforeValue(w);
    w.out.append(formatNumber(d));
}

void writeInt(Writer& w, std::int64_t n) {
    beforeValue(w);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    w.out.append(buf, r.ptr);
}

void writeString(Writer& w, std::string_view s) {
    beforeValue(w);
    appendQuoted(w.out, s);
}

void writeValue(Writer& w, const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: writeNull(w); return;
        case Value::Kind::Bool: writeBool(w, v.boolean); return;
        case Value::Kind::Number:
            if (v.count) {
                writeInt(w, *v.count);
            } else {
                writeNumber(w, v.number);
            }
            return;
        case Value::Kind::String: writeString(w, v.string); return;
        case Value::Kind::Array:
            beginArray(w);
            for (const Value& item : v.array) writeValue(w, item);
            endArray(w);
            return;
        case Value::Kind::Object:
            beginObject(w);
            for (const Member& m : v.object) {
                writeKey(w, m.first);
                writeValue(w, m.second);
            }
            endObject(w);
            return;
    }
}

std::string toCompactJson(const Value& v) {
    Writer w;
    writeValue(w, v);
    return std::move(w.out);
}

std::string toIndentedJson(const Value& v) {
    Writer w;
    w.indent = true;
    writeValue(w, v);
    return std::move(w.out);
}

}  // namespace tarnwell::json
