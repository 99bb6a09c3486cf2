#include "base/clock.h"

#include <time.h>

#include <chrono>
#include <cstdio>

namespace tarnwell {

std::string formatUTC(long long seconds, long nanos) {
    // The calendar date by arithmetic: gmtime would load the time zone
    // database first, a file read the UTC form never needs.
    using namespace std::chrono;
    const sys_seconds at{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> time{at - day};
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                          static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                          static_cast<int>(time.seconds().count()));
    std::string out(buf, static_cast<std::size_t>(n));
    if (nanos != 0) {
        char frac[16];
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
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace tarnwell
