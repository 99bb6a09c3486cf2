#include "process_timing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace tarnwell::bench {

runResult runEvent(const std::string& binary, const std::string& eventFile) {
    runResult res;
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(eventFile.c_str(), O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    res.millis = ms(Clock::now() - start);
    res.maxRssKiB = usage.ru_maxrss;
    res.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return res;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace tarnwell::bench
