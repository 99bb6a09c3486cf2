#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"

namespace tarnwell::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void newlineAndIndent(Writer& w) {
    w.out.push_back('\n');
    w.out.append(w.frames.size() * 2, ' ');
}

// Called before every value: separates array elements. In an object the key
// already did that work.
void beforeValue(Writer& w) {
    if (w.frames.empty() || !w.frames.back().array) return;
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

}  // namespace

void appendQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    std::size_t i = 0;
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end > runStart) out.append(s.data() + runStart, end - runStart);
    };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
            ++i;
            continue;
        }
        if (c < 0x80) {
            flush(i);
            switch (c) {
                case '"': out.append("\\\""); break;
                case '\\': out.append("\\\\"); break;
                case '\n': out.append("\\n"); break;
                case '\r': out.append("\\r"); break;
                case '\t': out.append("\\t"); break;
                case '\b': out.append("\\b"); break;
                case '\f': out.append("\\f"); break;
                default:
                    out.append("\\u00");
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
            }
            ++i;
            runStart = i;
            continue;
        }
        std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            flush(i);
            out.append("\\ufffd");
            ++i;
            runStart = i;
            continue;
        }
        // U+2028 and U+2029 are E2 80 A8 / E2 80 A9.
        if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
            flush(i);
            out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
            i += 3;
            runStart = i;
            continue;
        }
        i += n;
    }
    flush(i);
    out.push_back('"');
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
        case Value::Kind::Number: writeNumber(w, v.number); return;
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
