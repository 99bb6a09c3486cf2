#pragma once
// Running the program as the host does (one event file on standard input,
// the response thrown away) and timing it.
#include <chrono>
#include <string>
#include <vector>

namespace tarnwell::bench {

using Clock = std::chrono::steady_clock;

struct runResult {
    double millis = 0;
    long maxRssKiB = 0;
    bool ok = false;
};

// Wall time and peak RSS of one child running the binary.
runResult runEvent(const std::string& binary, const std::string& eventFile);

double median(std::vector<double> v);
inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace tarnwell::bench
