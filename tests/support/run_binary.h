#pragma once
// Runs the built program the way the host does: one event on stdin, the
// response on stdout, warning lines on stderr.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell::support {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;        // the exit status; -1 when the program did not exit normally
    bool timedOut = false;  // killed after RunOptions::timeoutSeconds
};

// A program that has not answered by then is taken to hang: it is killed and
// the test fails instead of waiting for ever. An event takes milliseconds and
// the tests' largest inputs a few seconds, but every event flushes the files
// it replaces to disk: on a busy machine, whose disk other processes keep
// busy too, one run can take dozens of times as long. The limit only has to
// tell a hang from that.
inline constexpr int kProgramTimeoutSeconds = 300;

struct RunOptions {
    // Extra environment entries ("NAME=value").
    std::vector<std::string> extraEnv;
    // Standard output is a pipe whose reading end is already closed, as when
    // the host stops listening early.
    bool closedStdout = false;
    // How long the program may take before it is taken to hang.
    int timeoutSeconds = kProgramTimeoutSeconds;
    // The program's address space is limited to this many bytes (0: no
    // limit), so that its allocations fail once it would need more. The
    // sanitizers' shadow memory alone takes more than any such limit.
    std::size_t addressSpaceLimit = 0;
};

// The program starts with a clean copy of the current environment without
// the program's own variables, and with SIGPIPE at its default action.
RunResult runProgram(const std::string& binary, const std::string& input, const RunOptions& options);
RunResult runProgram(const std::string& binary, const std::string& input,
                     const std::vector<std::string>& extraEnv = {});

}  // namespace tarnwell::support
