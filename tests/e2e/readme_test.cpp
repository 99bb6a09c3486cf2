#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::replaceAll;
using support::TempDir;

// The commands a reader of the README types: the indented lines of its
// command blocks that start with a command word.
std::vector<std::string> readmeCommands() {
    std::istringstream in(support::readText(std::string(TARNWELL_SOURCE_DIR) + "/README.md"));
    std::vector<std::string> commands;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("    ", 0) != 0) continue;
        std::string text = line.substr(4);
        if (auto hash = text.find("  #"); hash != std::string::npos) text.erase(hash);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        for (const char* word : {"make ", "cd ", "mkdir ", "cp "}) {
            if (text.rfind(word, 0) == 0) commands.push_back(text);
        }
    }
    return commands;
}

int runShell(const std::string& script, std::string* output = nullptr) {
    std::string command = "sh -c '" + replaceAll(script, "'", "'\\''") + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buf[4096];
    std::string out;
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    int status = ::pclose(pipe);
    if (output != nullptr) *output = out;
    return status;
}

// Every command of the README still works: each make target exists with a
// recipe make accepts (the build itself is what the test run already did),
// and the hook-up lines, run as written in a fresh workspace, leave the
// example configuration where the host reads it.
TEST(Readme, EveryCommandStillWorks) {
    const std::vector<std::string> commands = readmeCommands();
    ASSERT_FALSE(commands.empty());
    bool sawDemo = false, sawTest = false, sawInstall = false;

    TempDir ws;
    std::string hookUp;
    for (const std::string& command : commands) {
        if (command.rfind("make ", 0) == 0) {
            std::string out;
            EXPECT_EQ(runShell("make -n -C " + std::string(TARNWELL_SOURCE_DIR) + command.substr(4), &out), 0)
                << command << "\n" << out;
            if (command == "make demo") {
                sawDemo = true;
                // The demo compiles the program alone, not the test suite.
                const std::size_t compiles = support::countOccurrences(out, "cmake --build ");
                EXPECT_GE(compiles, 1u) << out;
                EXPECT_EQ(support::countOccurrences(out, " --target tarnwell "), compiles) << out;
            }
            sawTest |= command == "make test";
            sawInstall |= command.rfind("make install", 0) == 0;
            continue;
        }
        std::string line = replaceAll(command, "/path/to/your/workspace", ws.path);
        line = replaceAll(line, "/path/to/tarnwell", TARNWELL_SOURCE_DIR);
        hookUp += line + " && ";
    }
    EXPECT_TRUE(sawDemo && sawTest && sawInstall);
    ASSERT_FALSE(hookUp.empty());
    std::string out;
    ASSERT_EQ(runShell(hookUp + "true", &out), 0) << hookUp << "\n" << out;
    EXPECT_EQ(support::readText(ws.file(".github/hooks/tarnwell.json")),
              support::readText(std::string(TARNWELL_EXAMPLES) + "/hooks/tarnwell.json"));
}

// `make demo` replays the recorded session through the program: the whole
// review loop, from the blocked Stop to the accepted judgment in the audit log.
TEST(Readme, DemoReplaysTheReviewLoop) {
    TempDir tmp;  // the demo keeps its workspace for the reader to look at
    std::string out;
    ASSERT_EQ(runShell("TMPDIR=" + tmp.path + " sh " + std::string(TARNWELL_SOURCE_DIR) + "/demo/run.sh " +
                           TARNWELL_BINARY,
                       &out),
              0)
        << out;
    EXPECT_NE(out.find(R"("decision":"block")"), std::string::npos) << out;
    EXPECT_NE(out.find("review-request.json"), std::string::npos) << out;
    EXPECT_NE(out.find("- Closeout Status: `accepted`"), std::string::npos) << out;
    EXPECT_EQ(out.find("stderr:"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarnwell
