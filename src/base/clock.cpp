/*
 * Reads the real-time clock and writes an instant as UTC text; utcNowISO passes the clock's
 * seconds and nanoseconds to formatUTC, while unixNanosNow folds them into one count.
 */
#include "base/clock.h"

#include <time.h>

#include <cstdio>

namespace tarnwell {

std::string formatUTC(long long seconds, long nanos) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string out(buf, static_cast<std::size_t>(n));
    if (nanos != 0) {
        char frac[16];
        // The fraction is padded to nine digits, then trailing zeros are dropped: 120000000
        // becomes "120000000", then "12", giving ".12".
        std::snprintf(frac, sizeof frac, "%09ld", nanos);
        std::string f(frac);
        while (!f.empty() && f.back() == '0') f.pop_back();
        out.push_back('.');
        out.append(f);
    }
    out.push_back('Z');
    return out;
}

std::string utcNowISO() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return formatUTC(static_cast<long long>(ts.tv_sec), ts.tv_nsec);
}

std::int64_t unixNanosNow() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds are widened to 64 bits before scaling, so the product fits where time_t is narrower.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace tarnwell
