#pragma once
// Runs the built program the way the host does: one event on stdin, the
// response on stdout, warning lines on stderr.
#include <string>
#include <utility>
#include <vector>

namespace tarnwell::support {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

// Extra environment entries ("NAME=value") are added to a clean copy of the
// current environment without the program's own variables.
RunResult runProgram(const std::string& binary, const std::string& input,
                     const std::vector<std::string>& extraEnv = {});

}  // namespace tarnwell::support
