/*
 * Implements the shared test helpers: building transcript captures from JSON lines, resolving real
 * paths, assembling hook-event JSON, masking record times for byte comparison, and computing past
 * timestamps. Each failure is reported through a gtest expectation, and a fallback value lets the
 * test keep running.
 */
#include "support/test_helpers.h"

#include <time.h>

#include <regex>

#include "evidence/transcript_lines.h"
#include "os/boundary.h"
#include "os/fs.h"

namespace tarnwell::support {

TranscriptCapture captureOf(std::initializer_list<std::string_view> lines, std::string status) {
    static simdjson::dom::parser parser;
    TranscriptCapture c;
    c.Status = std::move(status);
    for (std::string_view line : lines) {
        auto e = parseDebugTranscriptEvent(parser, line, c);
        EXPECT_TRUE(e) << line;
        // A line that fails to parse fails the test and is skipped, so Events keeps the order of
        // only the lines that parsed.
        if (e) c.Events.push_back(std::move(*e));
    }
    return c;
}

std::string realPath(const std::string& path) {
    auto real = fs::resolvePath(path);
    EXPECT_TRUE(real) << real.error().message;
    // On failure the unresolved input is returned.
    return real ? *real : path;
}

std::string sessionEventJson(const std::string& fields, const std::string& ws, const std::string& transcript) {
    return "{" + fields + R"(,"session_id":"s1","cwd":)" + jsonQuoted(ws) + R"(,"transcript_path":)" +
           jsonQuoted(transcript) + "}";
}

std::string maskedRecordTimes(const std::string& text) {
    static const std::regex time("- Time: `([^`]*)`");
    static const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?Z)");
    // Each captured value must fully match ISO UTC before masking; a value lacking the trailing Z
    // fails.
    for (std::sregex_iterator it(text.begin(), text.end(), time), end; it != end; ++it) {
        EXPECT_TRUE(std::regex_match((*it)[1].str(), iso)) << (*it)[1];
    }
    return std::regex_replace(text, time, "- Time: `T`");
}

std::int64_t minutesAgo(double minutes) {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::int64_t now = static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    // For example, 1.5 minutes subtracts 90e9 nanoseconds from the realtime clock.
    return now - static_cast<std::int64_t>(minutes * 60e9);
}

}  // namespace tarnwell::support
