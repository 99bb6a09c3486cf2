#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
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

// The rebuild script the out-of-date message names is `make install` run in
// the repository, whichever folder it is started from, with the prefix the
// environment gives (a relative one taken from the starting folder), and it
// ends with the one line naming the installed program. A stand-in `make`
// records how it was called, so no second build runs here.
TEST(Install, RebuildScriptRunsMakeInstallInTheRepository) {
    TempDir tools, start;
    support::writeExecutable(tools.file("make"),
                             "#!/bin/sh\n"
                             "printf '%s|%s|%s|%s\\n' \"$*\" \"$(pwd -P)\" \"${PREFIX-unset}\" "
                             "\"${CMAKE_INSTALL_PREFIX-unset}\" >>\"$(dirname \"$0\")/calls\"\n"
                             "exit ${MAKE_STATUS:-0}\n");
    const std::string repo = std::filesystem::canonical(TARNWELL_SOURCE_DIR).string();
    const std::string& here = start.path;

    struct Case {
        std::string env;
        std::string call;  // what make saw: arguments|folder|PREFIX|CMAKE_INSTALL_PREFIX
        std::string out;
        int status;
    };
    const Case cases[] = {
        {"", "install|" + repo + "|unset|unset", "installed /usr/local/bin/tarnwell\n", 0},
        {"PREFIX=/opt/tw", "install|" + repo + "|/opt/tw|unset", "installed /opt/tw/bin/tarnwell\n", 0},
        {"PREFIX=local/tw", "install|" + repo + "|" + here + "/local/tw|unset",
         "installed " + here + "/local/tw/bin/tarnwell\n", 0},
        {"CMAKE_INSTALL_PREFIX=/srv/tw", "install|" + repo + "|unset|/srv/tw", "installed /srv/tw/bin/tarnwell\n", 0},
        {"MAKE_STATUS=2", "install|" + repo + "|unset|unset", "", 2},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(tools.file("calls"));
        support::RunResult run = support::runProgram(
            "/bin/sh", "unset PREFIX CMAKE_INSTALL_PREFIX; cd " + start.path + " && PATH=" + tools.path +
                           ":$PATH " + c.env + " " + TARNWELL_SOURCE_DIR + "/scripts/build_tarnwell.sh");
        EXPECT_EQ(run.status, c.status) << c.env << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.env;
        EXPECT_EQ(support::readText(tools.file("calls")), c.call + "\n") << c.env;
    }
}

}  // namespace
}  // namespace tarnwell
