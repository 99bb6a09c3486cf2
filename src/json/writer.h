#pragma once
// JSON output in the form every file and response of the program uses:
// members in the order the caller writes them, "<", ">", "&", U+2028 and
// U+2029 escaped, invalid UTF-8 as \ufffd, numbers in their shortest
// round-trip form, compact or indented by two blanks. Writing never fails.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tarnwell::json {

struct Writer {
    std::string out;
    bool indent = false;  // two-space indentation with line breaks
    struct Frame {
        bool array = false;
        std::size_t count = 0;
    };
    std::vector<Frame> frames;
    // With a sink, a long document leaves in pieces: before a key or an
    // array element, once `out` holds at least sinkAt bytes, they go to the
    // sink and `out` starts over. The caller hands the sink the rest.
    std::function<void(std::string_view)> sink;
    std::size_t sinkAt = 0;
};

// An object or array opens and closes around the calls for its contents.
void beginObject(Writer& w);
void endObject(Writer& w);
void beginArray(Writer& w);
void endArray(Writer& w);
// Writes a member key; the value call that follows belongs to it.
void writeKey(Writer& w, std::string_view key);

// One value: an array element, a member's value after writeKey, or the
// whole document.
void writeNull(Writer& w);
void writeBool(Writer& w, bool b);
void writeNumber(Writer& w, double d);
void writeInt(Writer& w, std::int64_t n);
void writeString(Writer& w, std::string_view s);
void writeValue(Writer& w, const Value& v);

// The shortest text that reads back as the same double: plain notation for
// 1e-6 <= |x| < 1e21 (whole numbers past 2^53 as their shortest digits
// padded with zeros), otherwise exponent form like 1e+21 or 1.5e-7.
std::string formatNumber(double d);

// Appends s as a quoted JSON string with the escapes described above.
void appendQuoted(std::string& out, std::string_view s);

// The value as one line, or indented by two blanks without a final line feed.
std::string toCompactJson(const Value& v);
std::string toIndentedJson(const Value& v);

}  // namespace tarnwell::json
