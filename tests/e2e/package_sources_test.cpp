#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

// A machine's package sources in both of apt's formats, with what apt
// itself skips: comments, a disabled stanza, files whose names apt ignores,
// and source entries already there.
void writeMachineSources(const TempDir& machine) {
    support::writeText(machine.file("apt.conf"),
                       "Dir::Etc::SourceList \"" + machine.file("sources.list") + "\";\n"
                       "Dir::Etc::SourceParts \"" + machine.file("parts") + "\";\n"
                       "Dir::State::Lists \"" + machine.file("lists") + "\";\n");
    support::writeText(machine.file("sources.list"),
                       "# the main archive\n"
                       "deb file:/srv/archive bookworm main contrib\n"
                       "deb-src file:/srv/archive bookworm main contrib\n"
                       "  deb   [arch=amd64 signed-by=/srv/keys/security.gpg]  file:/srv/security bookworm-security main\n"
                       "# deb file:/srv/commented bookworm main\n");
    support::writeText(machine.file("parts/vendor.sources"),
                       "# a vendor archive, its key inside\n"
                       "Types: deb deb-src\n"
                       "URIs: file:/srv/vendor\n"
                       "Suites: stable\n"
                       "Components: main\n"
                       "Signed-By:\n"
                       " -----BEGIN PGP PUBLIC KEY BLOCK-----\n"
                       " .\n"
                       " mQINBGPLsTIBEAC0\n"
                       " -----END PGP PUBLIC KEY BLOCK-----\n"
                       "\n"
                       "Types: deb\n"
                       "URIs: file:/srv/switched-off\n"
                       "Suites: stable\n"
                       "Components: main\n"
                       "Enabled: no\n"
                       "\n"
                       "types: deb\n"
                       "uris: file:/srv/lowercase\n"
                       "suites: testing unstable\n"
                       "components: main non-free\n");
    support::writeText(machine.file("parts/extra.list"), "deb file:/srv/extra stable main\n");
    support::writeText(machine.file("parts/old.list.disabled"), "deb file:/srv/ignored-a stable main\n");
    support::writeText(machine.file("parts/bad name.list"), "deb file:/srv/ignored-b stable main\n");
    support::writeText(machine.file("parts/extra.list~"), "deb file:/srv/ignored-c stable main\n");
    support::writeText(machine.file("parts/source-only.sources"),
                       "Types: deb-src\nURIs: file:/srv/source-only\nSuites: stable\nComponents: main\n");
}

support::RunResult shell(const TempDir& machine, const std::string& script) {
    return support::runProgram("/bin/sh", script, {"APT_CONFIG=" + machine.file("apt.conf")});
}

// The index targets apt reads from a set of sources, one line each:
// deb or deb-src, archive, suite, component.
std::string indexTargets(const TempDir& machine, const std::string& aptOptions, const std::string& kind) {
    auto run = shell(machine, "apt-get " + aptOptions +
                                  " indextargets --no-release-info"
                                  " --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' | sort -u");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string out;
    std::size_t at = 0;
    while (at < run.out.size()) {
        std::size_t nl = run.out.find('\n', at);
        if (nl == std::string::npos) nl = run.out.size();
        const std::string line = run.out.substr(at, nl - at);
        if (line.rfind(kind + " ", 0) == 0) out += line.substr(kind.size() + 1) + "\n";
        at = nl + 1;
    }
    return out;
}

// The private source list holds a source entry for exactly each archive,
// suite and component apt takes binary packages from on this machine (as
// apt reads both), keeps each entry's options and keys, and leaves the
// machine's own files as they were.
TEST(PackageSources, EverySourceAptUsesBecomesASourcePackageSource) {
    TempDir machine;
    writeMachineSources(machine);
    const auto before = support::treeSnapshot(machine.path);

    TempDir out;
    auto made = shell(machine, "sh " + std::string(TARNWELL_SOURCE_DIR) + "/scripts/deb-src-sources.sh " + out.path);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(support::treeSnapshot(machine.path), before);

    const std::string binaries = indexTargets(machine, "", "deb");
    const std::string sources = indexTargets(
        machine,
        "-o Dir::Etc::SourceList=" + out.file("sources.list") + " -o Dir::Etc::SourceParts=" +
            out.file("sources.list.d"),
        "deb-src");
    EXPECT_NE(binaries.find("file:/srv/lowercase/ unstable non-free"), std::string::npos) << binaries;
    EXPECT_EQ(sources, binaries);
    // Only source entries: no binary index would be fetched.
    EXPECT_EQ(indexTargets(machine,
                           "-o Dir::Etc::SourceList=" + out.file("sources.list") + " -o Dir::Etc::SourceParts=" +
                               out.file("sources.list.d"),
                           "deb"),
              "");

    EXPECT_NE(support::readText(out.file("sources.list")).find("[arch=amd64 signed-by=/srv/keys/security.gpg]"),
              std::string::npos);
    EXPECT_NE(support::readText(out.file("sources.list.d/vendor.sources"))
                  .find("Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBGPLsTIBEAC0\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tarnwell
