#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "json/reader.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

// The install rule puts the program, and only the program, under the prefix;
// the example hook configuration names it for every event the program
// handles, and each of those commands answers from the installed copy.
TEST(Install, ExampleHookConfigurationRunsTheInstalledProgram) {
    TempDir prefix;
    std::string command = std::string(TARNWELL_CMAKE) + " --install " + TARNWELL_BUILD_DIR + " --prefix " +
                          prefix.path + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(support::listTree(prefix.path), "bin\nbin/tarnwell\n");
    std::string installed = prefix.file("bin/tarnwell");
    struct stat st {};
    ASSERT_EQ(::stat(installed.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    auto config = json::parseJson(support::readText(std::string(TARNWELL_EXAMPLES) + "/hooks/tarnwell.json"));
    ASSERT_TRUE(config.has_value()) << config.error().message;
    const json::Value* hooks = config->find("hooks");
    ASSERT_NE(hooks, nullptr);
    ASSERT_TRUE(hooks->isObject());

    const std::set<std::string> handled = {"SessionStart",  "UserPromptSubmit", "PreToolUse", "PostToolUse",
                                           "PreCompact",    "SubagentStart",    "SubagentStop", "Stop"};
    std::set<std::string> named;
    TempDir ws;
    for (const auto& [event, entries] : hooks->object) {
        named.insert(event);
        ASSERT_TRUE(entries.isArray()) << event;
        ASSERT_EQ(entries.array.size(), 1u) << event;
        const json::Value& entry = entries.array[0];
        ASSERT_TRUE(entry.isObject()) << event;
        const json::Value* type = entry.find("type");
        const json::Value* cmd = entry.find("command");
        ASSERT_TRUE(type != nullptr && type->isString() && type->string == "command") << event;
        ASSERT_TRUE(cmd != nullptr && cmd->isString()) << event;
        // The command is a bare name the host finds on the PATH.
        std::string resolved = prefix.file("bin/" + cmd->string);
        ASSERT_EQ(::stat(resolved.c_str(), &st), 0) << event << ": " << cmd->string;

        std::string input = R"({"hook_event_name":")" + event + R"(","session_id":"install-check","cwd":")" +
                            ws.path + R"("})";
        support::RunResult run = support::runProgram(resolved, input);
        EXPECT_EQ(run.status, 0) << event;
        EXPECT_EQ(run.err, "") << event;
        if (event != "Stop") {
            EXPECT_EQ(run.out, R"({"continue":true})") << event;
        }
        EXPECT_TRUE(json::parseJson(run.out).has_value()) << event << ": " << run.out;
    }
    EXPECT_EQ(named, handled);
}

}  // namespace
}  // namespace tarnwell
