#pragma once
// Running the program as the host does (one event file on standard input,
// the response thrown away) and timing it.
#include <chrono>
#include <string>
#include <vector>

namespace tarnwell::bench {

using Clock = std::chrono::steady_clock;

struct RunResult {
    double millis = 0;
    double cpuMillis = 0;  // user and system time of the child
    long maxRssKiB = 0;
    bool ok = false;
};

// Wall time, processor time and peak RSS of one child running the binary
// with the given arguments.
RunResult runEvent(const std::string& binary, const std::string& eventFile,
                   const std::vector<std::string>& args = {});

double median(std::vector<double> v);
inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Puts everything written so far on disk, so that the write-back of a
// benchmark's setup does not fall on its timed runs.
void settleDisk();

// Runs fn in a child process and hands back the number it returns; the
// child's memory (a large file read whole, say) never counts as the
// benchmark's own, whose peak the timed children would otherwise inherit.
double inChild(double (*fn)(const std::string&), const std::string& arg);

}  // namespace tarnwell::bench
