#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::readText;
using support::RunResult;
using support::TempDir;

const std::string kScripts = std::string(TARNWELL_SOURCE_DIR) + "/scripts/";

RunResult shell(const std::string& script) { return support::runProgram("/bin/sh", script); }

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

// Stand-ins for Debian's tools: dpkg-query gives the installed version the
// file `version` holds; apt-get logs `update` and `source` to `calls` and,
// while the file `offline` exists, fails as apt does without a network, else
// downloads a source package holding the release's two amalgamated files.
void writeAptStandIns(const TempDir& tools) {
    support::writeExecutable(tools.file("dpkg-query"), "#!/bin/sh\ncat \"$(dirname \"$0\")/version\"\n");
    support::writeExecutable(tools.file("apt-config"), "#!/bin/sh\n");
    support::writeExecutable(tools.file("apt-get"),
                             "#!/bin/sh\n"
                             "here=$(dirname \"$0\")\n"
                             "for a in \"$@\"; do\n"
                             "  case $a in update | source) echo \"$a\" >>\"$here/calls\"; command=$a ;; esac\n"
                             "done\n"
                             "if [ -f \"$here/offline\" ]; then\n"
                             "  echo 'E: Temporary failure resolving' >&2\n"
                             "  exit 100\n"
                             "fi\n"
                             "[ \"$command\" = source ] || exit 0\n"
                             "mkdir -p release/simdjson-3.2.0/singleheader\n"
                             "echo '// header' >release/simdjson-3.2.0/singleheader/simdjson.h\n"
                             "echo '// source' >release/simdjson-3.2.0/singleheader/simdjson.cpp\n"
                             "echo licence >release/simdjson-3.2.0/LICENSE\n"
                             "tar -czf simdjson_3.2.0.orig.tar.gz -C release simdjson-3.2.0\n"
                             "rm -rf release\n"
                             ": >simdjson_3.2.0-1.dsc\n");
}

// A failed fetch of simdjson's source is remembered: the builds do not try it
// again (one line says so) until the wanted version changes, `make deps`
// does, and a fetch that succeeds removes the mark.
TEST(BuildDeps, FailedSourceFetchIsTriedAgainOnlyByDepsOrANewVersion) {
    TempDir tools, deps;
    writeAptStandIns(tools);
    const std::string mark = deps.file("simdjson-source.failed");
    auto fetch = [&](const std::string& flag) {
        return shell("PATH=" + tools.path + ":$PATH TARNWELL_DEPS_DIR=" + deps.path + " sh " + kScripts +
                     "fetch-simdjson.sh " + flag);
    };
    auto calls = [&] { return support::exists(tools.file("calls")) ? readText(tools.file("calls")) : ""; };
    const std::string noIndex = "apt-get update found no source package index";

    support::writeText(tools.file("version"), "3.1.0-1");
    support::writeText(tools.file("offline"), "");
    RunResult first = fetch("--no-retry");  // nothing remembered yet: tried
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(calls(), "update\n");
    EXPECT_EQ(readText(mark), "3.1.0-1\n" + noIndex + "\n");
    EXPECT_NE(first.err.find(noIndex), std::string::npos) << first.err;

    RunResult build = fetch("--no-retry");
    EXPECT_EQ(build.status, 0);
    EXPECT_EQ(calls(), "update\n") << "a build does not try again";
    EXPECT_EQ(build.err, "note: simdjson's source was not fetched earlier (" + noIndex +
                             "); `make deps` tries again; linked dynamically\n");
    EXPECT_EQ(readText(mark), "3.1.0-1\n" + noIndex + "\n");

    support::writeText(tools.file("version"), "3.2.0-1");
    EXPECT_EQ(fetch("--no-retry").status, 0);
    EXPECT_EQ(calls(), "update\nupdate\n") << "another version is worth a try";
    EXPECT_EQ(readText(mark), "3.2.0-1\n" + noIndex + "\n");

    std::filesystem::remove(tools.file("offline"));
    RunResult retry = fetch("");
    EXPECT_EQ(retry.status, 0);
    EXPECT_EQ(retry.err, "");
    EXPECT_EQ(calls(), "update\nupdate\nupdate\nsource\n");
    EXPECT_FALSE(support::exists(mark));
    EXPECT_EQ(support::listTree(deps.path),
              "simdjson\nsimdjson/LICENSE\nsimdjson/VERSION\nsimdjson/simdjson.cpp\nsimdjson/simdjson.h\n");
    EXPECT_EQ(readText(deps.file("simdjson/VERSION")), "3.2.0-1\n");
}

// The builds leave a failed fetch alone; `make deps` tries it again.
TEST(BuildDeps, OnlyMakeDepsRetriesTheSourceFetch) {
    const struct {
        const char* target;
        bool retries;
    } cases[] = {{"deps", true}, {"build", false}, {"test", false}, {"demo", false}, {"release", false}};
    for (const auto& c : cases) {
        RunResult run = shell(std::string("make -n -C ") + TARNWELL_SOURCE_DIR + " " + c.target);
        ASSERT_EQ(run.status, 0) << c.target << "\n" << run.err;
        EXPECT_EQ(support::countOccurrences(run.out, "scripts/fetch-simdjson.sh"), 1u)
            << c.target << "\n" << run.out;
        EXPECT_EQ(run.out.find("fetch-simdjson.sh --no-retry") == std::string::npos, c.retries)
            << c.target << "\n" << run.out;
    }
}

}  // namespace
}  // namespace tarnwell
