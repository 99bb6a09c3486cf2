#include "json/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"
#include "json/escape_methods.h"
#include "json/reader.h"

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
struct ByteForm {
    char text[7];
    unsigned char length;
};

constexpr std::array<ByteForm, 256> kByteForms = [] {
    std::array<ByteForm, 256> forms{};
    for (int c = 0; c < 256; ++c) {
        ByteForm& f = forms[c];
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
    const ByteForm& form = kByteForms[p[i]];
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
        const ByteForm& form = kByteForms[at[k]];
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

#endif

// Any other text: a byte that does not start a well-formed sequence is
// written as U+FFFD.
char* writeAnyText(char* to, std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            const ByteForm& form = kByteForms[c];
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

char* writeText(char* to, std::string_view s, [[maybe_unused]] EscapeMethod method) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    if (!isValidUtf8(s)) return writeAnyText(to, s);
#if defined(__SSE2__)
    if (method == EscapeMethod::Sse2Blocks) return writeWellFormed(to, p, s.size());
#endif
    return writeWellFormedTail(to, p, 0, s.size());
}

EscapeMethod fastestEscapeMethod() {
#if defined(__SSE2__)
    return EscapeMethod::Sse2Blocks;
#else
    return EscapeMethod::ByteAtATime;
#endif
}

}  // namespace

bool escapeMethodAvailable(EscapeMethod method) {
    switch (method) {
        case EscapeMethod::ByteAtATime: return true;
#if defined(__SSE2__)
        case EscapeMethod::Sse2Blocks: return true;
#else
        case EscapeMethod::Sse2Blocks: return false;
#endif
    }
    return false;
}

void appendQuotedWith(std::string& out, std::string_view s, EscapeMethod method) {
    // At most six bytes ("\u00XX") for each byte, the quotes, and room for
    // the sixteen-byte stores of the blocks.
    const std::size_t start = out.size();
    out.resize_and_overwrite(start + 6 * s.size() + 2 + 64, [&](char* buf, std::size_t) {
        char* to = buf + start;
        *to++ = '"';
        to = writeText(to, s, method);
        *to++ = '"';
        return static_cast<std::size_t>(to - buf);
    });
}

void appendQuoted(std::string& out, std::string_view s) { appendQuotedWith(out, s, fastestEscapeMethod()); }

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
