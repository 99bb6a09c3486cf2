#include "support/test_helpers.h"

#include <time.h>

#include "store/fs.h"

namespace tarnwell::support {

debugTranscriptCapture captureOf(std::initializer_list<std::string_view> lines, std::string status) {
    static simdjson::dom::parser parser;
    debugTranscriptCapture c;
    c.Status = std::move(status);
    for (std::string_view line : lines) {
        auto e = parseDebugTranscriptEvent(parser, line, c);
        EXPECT_TRUE(e) << line;
        if (e) c.Events.push_back(std::move(*e));
    }
    return c;
}

std::string realPath(const std::string& path) {
    auto real = fs::resolvePath(path);
    EXPECT_TRUE(real) << real.error().message;
    return real ? *real : path;
}

std::int64_t minutesAgo(double minutes) {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::int64_t now = static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return now - static_cast<std::int64_t>(minutes * 60e9);
}

}  // namespace tarnwell::support
