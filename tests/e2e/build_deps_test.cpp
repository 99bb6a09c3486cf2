#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::RunResult;
using support::TempDir;

const std::string kScripts = std::string(TARNWELL_SOURCE_DIR) + "/scripts/";

RunResult shell(const std::string& script) {
    support::RunOptions options;
    options.timeoutSeconds = 60;
    return support::runProgram("/bin/sh", script, options);
}

// Off Debian (no dpkg, or no apt-get to install what dpkg finds missing) the
// package step names what the build needs in one line and lets the build go
// on; with every package there it says nothing.
TEST(BuildDeps, WithoutDebiansToolsThePackageStepNamesWhatToInstall) {
    struct Case {
        const char* name;
        const char* dpkg;  // a stand-in dpkg's exit status, or none on the PATH
        const char* argument;
        std::vector<std::string> said;  // parts of the one line; none: silent
    };
    const std::vector<std::string> build = {"C++23", "g++ 12", "CMake", "make", "simdjson", "GoogleTest"};
    const Case cases[] = {
        {"no dpkg", nullptr, "", build},
        {"no dpkg, fuzz", nullptr, "fuzz", {"GoogleTest", "clang 19", "libFuzzer"}},
        {"no apt-get", "1", "", {"g++ cmake make libsimdjson-dev libgtest-dev", "C++23", "GoogleTest"}},
        {"all installed", "0", "", {}},
    };
    for (const Case& c : cases) {
        TempDir tools;
        if (c.dpkg != nullptr) {
            support::writeExecutable(tools.file("dpkg"), "#!/bin/sh\nexit " + std::string(c.dpkg) + "\n");
        }
        RunResult run = shell("PATH=" + tools.path + " /bin/sh " + kScripts + "install-deps.sh " + c.argument);
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        if (c.said.empty()) {
            EXPECT_EQ(run.err, "") << c.name;
            continue;
        }
        EXPECT_EQ(support::countOccurrences(run.err, "\n"), 1u) << c.name << "\n" << run.err;
        for (const std::string& part : c.said) {
            EXPECT_NE(run.err.find(part), std::string::npos) << c.name << ": " << part << "\n" << run.err;
        }
    }
}

}  // namespace
}  // namespace tarnwell
