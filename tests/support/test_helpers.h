#pragma once
// Small helpers shared by unit tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "evidence/transcript_records.h"
#include "json/reader.h"
#include "json/record_writer.h"
#include "json/writer.h"

namespace tarnwell::support {

// Parses JSON text that a test wrote itself; a parse failure fails the test.
inline json::Value parseOrFail(std::string_view text) {
    auto v = json::parseJson(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value{};
}

// The text as a JSON string, quotes included.
inline std::string jsonQuoted(std::string_view text) {
    std::string q;
    json::appendQuoted(q, text);
    return q;
}

// A hook event of session s1 in the given workspace: the given members
// (without braces) followed by the session, the workspace and the transcript path.
std::string sessionEventJson(const std::string& fields, const std::string& ws, const std::string& transcript);

// A record as indented JSON: every field that differs shows up on its own
// line of a failed comparison.
template <class R>
std::string indentedJsonOf(const R& record) {
    json::Writer w;
    w.indent = true;
    json::writeRecord(w, record);
    return w.out;
}

// A multi-line value as the markdown writer fences it after its label.
inline std::string fenced(std::string_view inner) { return "\n\n```text\n" + std::string(inner) + "\n```"; }

// A transcript capture holding the given lines' events, in order.
TranscriptCapture captureOf(std::initializer_list<std::string_view> lines, std::string status = {});

// The real path of a test's own file (fs::resolvePath; a failure fails the test).
std::string realPath(const std::string& path);

// Log text with every "- Time:" value replaced by T, so the rest can be
// compared byte for byte; each replaced value must be a UTC time.
std::string maskedRecordTimes(const std::string& text);

// Nanoseconds since the epoch, the given number of minutes ago.
std::int64_t minutesAgo(double minutes);

}  // namespace tarnwell::support
