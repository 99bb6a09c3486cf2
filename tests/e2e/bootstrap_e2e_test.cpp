#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "json/reader.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using testing::TempDir;

struct bootstrapRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs the built program once with the event on its standard input, in an
// environment without the program's own switches.
bootstrapRun runHookForBootstrap(const TempDir& scratch, std::string_view event) {
    const std::string in = scratch.file("stdin.json");
    const std::string out = scratch.file("stdout.txt");
    const std::string err = scratch.file("stderr.txt");
    testing::writeText(in, event);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fdIn = ::open(in.c_str(), O_RDONLY);
        int fdOut = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fdErr = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0) ::_exit(126);
        ::dup2(fdIn, 0);
        ::dup2(fdOut, 1);
        ::dup2(fdErr, 2);
        ::unsetenv("VESKARI_BINARY_STALE");
        ::unsetenv("VESKARI_LOGGING_ONLY_SMOKE");
        ::execl(TARNWELL_BINARY, TARNWELL_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bootstrapRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    run.out = testing::readText(out);
    run.err = testing::readText(err);
    return run;
}

const std::string kStart = "<!-- VESKARI_AUTO_MANAGED_LESSONS -->";
const std::string kEnd = "<!-- VESKARI_AUTO_MANAGED_END -->";

struct brokenMarkersWorkspace {
    TempDir dir;
    std::string ws = dir.file("repo");
    std::string instructions = ws + "/.github/copilot-instructions.md";
    std::string twoBlocks = "# Team rules\n" + kStart + "\n- one\n" + kEnd + "\n\n" + kStart + "\n- two\n" + kEnd + "\n";
    brokenMarkersWorkspace() { testing::writeText(instructions, twoBlocks); }
    std::string event(std::string_view name) const {
        return R"({"hook_event_name":")" + std::string(name) + R"(","session_id":"s1","cwd":")" + ws + R"("})";
    }
    std::string repairError() const {
        return "cannot safely repair " + instructions +
               ": expected one Veskari lesson marker block, found 2 start markers and 2 end markers";
    }
};

TEST(BootstrapEndToEnd, StopIsBlockedWhenTheMarkersAreBroken) {
    brokenMarkersWorkspace w;
    bootstrapRun run = runHookForBootstrap(w.dir, w.event("Stop"));
    EXPECT_EQ(run.exitStatus, 0);

    auto response = json::parseJson(run.out);
    ASSERT_TRUE(response && response->isObject()) << run.out;
    const json::Value* output = response->find("hookSpecificOutput");
    ASSERT_NE(output, nullptr) << run.out;
    ASSERT_NE(output->find("decision"), nullptr) << run.out;
    EXPECT_EQ(output->find("hookEventName")->string, "Stop");
    EXPECT_EQ(output->find("decision")->string, "block");
    ASSERT_NE(output->find("reason"), nullptr) << run.out;
    EXPECT_EQ(output->find("reason")->string,
              "Veskari host bootstrap is blocked: " + w.repairError() +
                  ". Fix the workspace filesystem or the Veskari marker block in .github/copilot-instructions.md, "
                  "then retry Stop.");

    EXPECT_EQ(run.err, "Veskari session logger [Stop] session=s1 warning: " + w.repairError() + "\n");
    // The refused file is left alone and no state is saved.
    EXPECT_EQ(testing::readText(w.instructions), w.twoBlocks);
    EXPECT_EQ(testing::readText(w.ws + "/.github/.veskari/s1-state.json"), "");
    EXPECT_FALSE(testing::exists(w.ws + "/.github/.veskari/s1-log.md"));
}

TEST(BootstrapEndToEnd, OtherEventsContinueWhenTheMarkersAreBroken) {
    brokenMarkersWorkspace w;
    bootstrapRun run = runHookForBootstrap(w.dir, w.event("PreToolUse"));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, R"({"continue":true})");
    EXPECT_EQ(run.err, "Veskari session logger [PreToolUse] session=s1 warning: " + w.repairError() + "\n");
    EXPECT_EQ(testing::readText(w.instructions), w.twoBlocks);
    EXPECT_EQ(testing::readText(w.ws + "/.github/.veskari/s1-state.json"), "");
}

TEST(BootstrapEndToEnd, FirstEventBootstrapsAWorkspace) {
    TempDir dir;
    const std::string ws = dir.file("repo");
    testing::writeText(ws + "/.github/copilot-instructions.md", "# Team rules");
    bootstrapRun run = runHookForBootstrap(
        dir, R"({"hook_event_name":"SessionStart","session_id":"s1","cwd":"  )" + ws + R"(  "})");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, R"({"continue":true})");
    EXPECT_EQ(run.err, "");
    const std::string root = ws + "/.github/.veskari";
    EXPECT_TRUE(testing::exists(root + "/settings.json"));
    EXPECT_TRUE(testing::exists(root + "/.gitignore"));
    EXPECT_NE(testing::readText(root + "/s1-state.json"), "");
    std::string instructions = testing::readText(ws + "/.github/copilot-instructions.md");
    EXPECT_EQ(instructions.rfind("# Team rules\n\n" + kStart + "\n", 0), 0u) << instructions;
    EXPECT_TRUE(instructions.ends_with(kEnd + "\n")) << instructions;
}

}  // namespace
}  // namespace tarnwell
