/*
 * Runs the program under test in child processes and measures them. runEvent forks, connects the
 * event file to standard input and /dev/null to standard output, execs the binary and collects
 * wall time, CPU time and peak RSS through wait4. inChild runs a function in a forked child and
 * passes its double result back through a pipe.
 */
#include "process_timing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace tarnwell::bench {

RunResult runEvent(const std::string& binary, const std::string& eventFile, const std::vector<std::string>& args) {
    RunResult res;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The clock starts before fork, so the wall time includes process creation and exec.
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(eventFile.c_str(), O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        // Exit code 127, whether from a failed open or a failed exec, makes `ok` false in the
        // parent.
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 returns the resource usage of this one child; on Linux ru_maxrss is given in KiB.
    wait4(pid, &status, 0, &usage);
    res.millis = ms(Clock::now() - start);
    res.maxRssKiB = usage.ru_maxrss;
    auto millisOf = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    res.cpuMillis = millisOf(usage.ru_utime) + millisOf(usage.ru_stime);
    res.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return res;
}

void settleDisk() { ::sync(); }

double inChild(double (*fn)(const std::string&), const std::string& arg) {
    int fds[2];
    if (::pipe(fds) != 0) return 0;
    pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        const double value = fn(arg);
        ssize_t written = ::write(fds[1], &value, sizeof value);
        _exit(written == sizeof value ? 0 : 1);
    }
    ::close(fds[1]);
    double value = 0;
    // A failed fork or a short read returns 0.
    if (pid < 0 || ::read(fds[0], &value, sizeof value) != sizeof value) value = 0;
    ::close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return value;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For an even count this picks the upper middle value: with four values it returns the third
    // smallest.
    return v[v.size() / 2];
}

}  // namespace tarnwell::bench
