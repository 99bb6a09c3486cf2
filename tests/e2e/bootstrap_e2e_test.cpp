/*
 * Runs the built program as a hook on a JSON event and checks its output, its exit status and the
 * files it leaves. A workspace whose instructions file has two lesson marker blocks cannot be
 * repaired. Stop is then blocked with a reason, other events continue with a warning, and neither
 * event changes the file or saves any state. A workspace without markers gets settings, a
 * .gitignore, a saved state and one appended marker block on its first event.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "json/reader.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

// Runs the built program once with the event on its standard input.
support::RunResult runHookForBootstrap(const TempDir&, std::string_view event) {
    return support::runProgram(TARNWELL_BINARY, std::string(event));
}

const std::string kStart = "<!-- VESKARI_AUTO_MANAGED_LESSONS -->";
const std::string kEnd = "<!-- VESKARI_AUTO_MANAGED_END -->";

// An instructions file with two complete start/end marker pairs, which the repair refuses because
// it expects exactly one block.
struct BrokenMarkersWorkspace {
    TempDir dir;
    std::string ws = dir.file("repo");
    std::string instructions = ws + "/.github/copilot-instructions.md";
    std::string twoBlocks = "# Team rules\n" + kStart + "\n- one\n" + kEnd + "\n\n" + kStart + "\n- two\n" + kEnd + "\n";
    BrokenMarkersWorkspace() { support::writeText(instructions, twoBlocks); }
    // Builds an event for session "s1" whose cwd is the workspace, so the state file is named
    // s1-state.json.
    std::string event(std::string_view name) const {
        return R"({"hook_event_name":")" + std::string(name) + R"(","session_id":"s1","cwd":")" + ws + R"("})";
    }
    // The warning text that both the stderr line and the Stop reason must contain word for word.
    std::string repairError() const {
        return "cannot safely repair " + instructions +
               ": expected one Veskari lesson marker block, found 2 start markers and 2 end markers";
    }
};

// Exit status is 0 even when blocked: the refusal is carried in hookSpecificOutput as decision
// "block".
TEST(BootstrapEndToEnd, StopIsBlockedWhenTheMarkersAreBroken) {
    BrokenMarkersWorkspace w;
    support::RunResult run = runHookForBootstrap(w.dir, w.event("Stop"));
    EXPECT_EQ(run.status, 0);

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
    EXPECT_EQ(support::readText(w.instructions), w.twoBlocks);
    // The state file reads back empty and no log is written.
    EXPECT_EQ(support::readText(w.ws + "/.github/.veskari/s1-state.json"), "");
    EXPECT_FALSE(support::exists(w.ws + "/.github/.veskari/s1-log.md"));
}

TEST(BootstrapEndToEnd, OtherEventsContinueWhenTheMarkersAreBroken) {
    BrokenMarkersWorkspace w;
    support::RunResult run = runHookForBootstrap(w.dir, w.event("PreToolUse"));
    EXPECT_EQ(run.status, 0);
    // Events other than Stop are not blocked; they print a bare continue and the same warning.
    EXPECT_EQ(run.out, R"({"continue":true})");
    EXPECT_EQ(run.err, "Veskari session logger [PreToolUse] session=s1 warning: " + w.repairError() + "\n");
    EXPECT_EQ(support::readText(w.instructions), w.twoBlocks);
    EXPECT_EQ(support::readText(w.ws + "/.github/.veskari/s1-state.json"), "");
}

TEST(BootstrapEndToEnd, FirstEventBootstrapsAWorkspace) {
    TempDir dir;
    const std::string ws = dir.file("repo");
    support::writeText(ws + "/.github/copilot-instructions.md", "# Team rules");
    support::RunResult run = runHookForBootstrap(
        dir, R"({"hook_event_name":"SessionStart","session_id":"s1","cwd":"  )" + ws + R"(  "})");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, R"({"continue":true})");
    EXPECT_EQ(run.err, "");
    const std::string root = ws + "/.github/.veskari";
    EXPECT_TRUE(support::exists(root + "/settings.json"));
    EXPECT_TRUE(support::exists(root + "/.gitignore"));
    EXPECT_NE(support::readText(root + "/s1-state.json"), "");
    std::string instructions = support::readText(ws + "/.github/copilot-instructions.md");
    // rfind at position 0 tests for a prefix. The original text had no final newline, so a line
    // feed and a blank line come before the new block.
    EXPECT_EQ(instructions.rfind("# Team rules\n\n" + kStart + "\n", 0), 0u) << instructions;
    EXPECT_TRUE(instructions.ends_with(kEnd + "\n")) << instructions;
}

}  // namespace
}  // namespace tarnwell
