#pragma once
// Runs the program once per event, the way the host does, and times it.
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

// Runs the binary with the event file on standard input and standard output
// on /dev/null; wall time and peak RSS of that one child.
runResult runEvent(const std::string& binary, const std::string& eventFile);

double median(std::vector<double> values);
double ms(Clock::duration d);

}  // namespace tarnwell::bench
