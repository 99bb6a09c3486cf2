// The program's own files inside an untrusted workspace: FIFOs, devices and
// links in their place must never hold an event up, and nothing outside the
// workspace may be written, created or removed through them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "json/writer.h"
#include "store/bootstrap.h"
#include "os/fs.h"
#include "support/responses.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::TempDir;

std::string eventJson(std::string_view name, std::string_view sessionID, std::string_view cwd) {
    std::string event = R"({"hook_event_name":)";
    json::appendQuoted(event, name);
    event += R"(,"session_id":)";
    json::appendQuoted(event, sessionID);
    event += R"(,"cwd":)";
    json::appendQuoted(event, cwd);
    event += "}";
    return event;
}

void ageTree(const std::string& folder) {
    for (const auto& [name, entry] : support::treeSnapshot(folder)) {
        ASSERT_TRUE(fs::setModifiedTime(folder + "/" + name, support::minutesAgo(3 * 24 * 60)));
    }
}

std::string blockedStop(const std::string& error) {
    std::string out = R"({"hookSpecificOutput":{"hookEventName":"Stop","decision":"block","reason":)";
    json::appendQuoted(out, bootstrapBlockedReason(Error{error, 0}));
    return out + "}}";
}

// A Stop of session s1 is blocked with the bootstrap reason, and the other
// event answers as usual; each gives the error in its one warning line.
void expectBlockedWithWarning(const std::string& ws, const std::string& error, const std::string& otherEvent) {
    support::RunResult stop = support::runProgram(TARNWELL_BINARY, eventJson("Stop", "s1", ws));
    ASSERT_FALSE(stop.timedOut);
    EXPECT_EQ(stop.status, 0);
    EXPECT_EQ(stop.out, blockedStop(error));
    EXPECT_EQ(stop.err, "Veskari session logger [Stop] session=s1 warning: " + error + "\n");

    support::RunResult other = support::runProgram(TARNWELL_BINARY, eventJson(otherEvent, "s1", ws));
    ASSERT_FALSE(other.timedOut);
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.out, R"({"continue":true})");
    EXPECT_EQ(other.err, "Veskari session logger [" + otherEvent + "] session=s1 warning: " + error + "\n");
}

enum class Kind { Fifo, LinkToDevZero, LinkOut, LinkIn };
const char* kindName(Kind k) {
    switch (k) {
        case Kind::Fifo: return "FIFO without writer";
        case Kind::LinkToDevZero: return "link to /dev/zero";
        case Kind::LinkOut: return "link out of the workspace";
        case Kind::LinkIn: return "link inside the workspace";
    }
    return "";
}

// How the program uses a file decides which error a bad one gives.
enum class Use { Settings, ReadAndRewritten, Created, Removed };

struct OwnFile {
    std::string rel;      // below the workspace
    Use use;
    std::string event;    // an event that reaches the file
    bool debug;           // the debug log exists only with debugging on
    std::string content;  // of the link's target; for the rewritten files one that needs a rewrite
};

const std::vector<OwnFile>& ownFiles() {
    static const std::vector<OwnFile> files = {
        {".github/.veskari/settings.json", Use::Settings, "Stop", false, "{\"debug\": \"yes\"}\n"},
        {".github/.veskari/.gitignore", Use::ReadAndRewritten, "Stop", false, "dist\n"},
        {".github/copilot-instructions.md", Use::ReadAndRewritten, "Stop", false, "# Team rules\n"},
        {".github/.veskari/s1-state.json", Use::Created, "Stop", false, ""},
        {".github/.veskari/s1-log.md", Use::Created, "Stop", false, "## Session Event: earlier\n"},
        {".github/.veskari/s1-audit.md", Use::Created, "Stop", false, "# earlier audit\n"},
        {".github/.veskari/s1-debug.md", Use::Created, "Stop", true, "# earlier debug\n"},
        {".github/.veskari/s1-review-request.json", Use::Removed, "UserPromptSubmit", false, "{}\n"},
    };
    return files;
}

// The warning text the case must give, empty when it must give none.
std::string expectedError(const OwnFile& f, Kind kind, const std::string& path, const std::string& target,
                          const std::string& workspace) {
    const std::string notRegular = kind == Kind::Fifo ? "is a named pipe (FIFO), not a regular file"
                                                      : "is a character device, not a regular file";
    const std::string outside = "leads to " + target + ", outside the workspace " + workspace;
    const bool odd = kind == Kind::Fifo || kind == Kind::LinkToDevZero;
    switch (f.use) {
        case Use::Settings:
            // A link out is only read; the settings are then replaced atomically,
            // which replaces the link, not its target.
            return odd ? "read session runtime settings: read " + path + ": " + notRegular : "";
        case Use::ReadAndRewritten:
            if (odd) return "read " + path + ": read " + path + ": " + notRegular;
            if (kind == Kind::LinkOut) return "write " + path + ": replace " + path + ": " + outside;
            return "";
        case Use::Created:
            if (kind == Kind::Fifo) return "ensure writable file " + path + ": open " + path + ": " + notRegular;
            if (kind == Kind::LinkToDevZero || kind == Kind::LinkOut) {
                return "ensure writable file " + path + ": open " + path + ": " + outside;
            }
            return "";
        case Use::Removed:
            return "";  // the entry itself is removed, never what it leads to
    }
    return "";
}

TEST(OwnFiles, OddFilesNeitherHangNorReachOutside) {
    for (const OwnFile& f : ownFiles()) {
        for (Kind kind : {Kind::Fifo, Kind::LinkToDevZero, Kind::LinkOut, Kind::LinkIn}) {
            SCOPED_TRACE(f.rel + " as " + kindName(kind));
            TempDir dir;
            const std::string ws = dir.file("ws");
            const std::string outsideDir = dir.file("outside");
            const std::string path = ws + "/" + f.rel;
            const std::string name = fs::baseName(f.rel);
            ASSERT_TRUE(fs::makeDirectories(ws + "/.github/.veskari"));
            if (f.debug) support::writeText(ws + "/.github/.veskari/settings.json", "{\"debug\": true}\n");
            // Something to watch outside in every case.
            support::writeText(outsideDir + "/" + name, f.content);
            support::writeText(outsideDir + "/neighbour.md", "untouched\n");

            std::string target;
            switch (kind) {
                case Kind::Fifo:
                    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                    break;
                case Kind::LinkToDevZero:
                    ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
                    target = support::realPath("/dev/zero");
                    break;
                case Kind::LinkOut:
                    ASSERT_EQ(::symlink((outsideDir + "/" + name).c_str(), path.c_str()), 0);
                    target = support::realPath(outsideDir + "/" + name);
                    break;
                case Kind::LinkIn:
                    support::writeText(ws + "/shared/" + name, f.content);
                    ASSERT_EQ(::symlink((ws + "/shared/" + name).c_str(), path.c_str()), 0);
                    break;
            }
            ageTree(outsideDir);
            const auto outsideBefore = support::treeSnapshot(outsideDir);

            support::RunResult run = support::runProgram(TARNWELL_BINARY, eventJson(f.event, "s1", ws));
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(run.status, 0);

            const std::string error = expectedError(f, kind, path, target, support::realPath(ws));
            if (error.empty()) {
                // A first Stop has no recorded exchange to review.
                EXPECT_EQ(run.out, f.event == "Stop" ? support::kUnrecordedExchangeSkip : R"({"continue":true})");
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_EQ(run.out, f.event == "Stop" ? blockedStop(error) : R"({"continue":true})");
                EXPECT_EQ(run.err, "Veskari session logger [" + f.event + "] session=s1 warning: " + error + "\n");
            }
            EXPECT_EQ(support::treeSnapshot(outsideDir), outsideBefore);

            // A link that stays inside keeps working: a rewritten file's link
            // stays and its target gets the new text.
            if (kind == Kind::LinkIn && f.use == Use::ReadAndRewritten) {
                EXPECT_EQ(fs::lstatPath(path)->type, fs::FileType::Symlink);
                EXPECT_NE(support::readText(ws + "/shared/" + name), f.content);
            }
            if (f.use == Use::Removed) {
                EXPECT_FALSE(support::exists(path));
            }
        }
    }
}

// A Veskari root or host folder that is a link out of the workspace is
// refused before anything is created or purged there, however stale the
// files there look.
TEST(OwnFiles, LinkedFoldersLeadingOutAreRefusedAndNothingThereIsPurged) {
    struct LinkedFolder {
        std::string linkRel;   // the link below the workspace
        std::string stepNote;  // the bootstrap step that refuses it
    };
    const std::vector<LinkedFolder> cases = {
        {".github/.veskari", "create host .github/.veskari directory: mkdir "},
        {".github", "create host .github directory: mkdir "},
    };
    for (const LinkedFolder& c : cases) {
        SCOPED_TRACE(c.linkRel);
        TempDir dir;
        const std::string ws = dir.file("ws");
        const std::string other = dir.file("other-project");
        // Another project's folder holding names that look like stale session
        // artifacts, and its own settings and instructions.
        const std::string artifacts = c.linkRel == ".github" ? other + "/.veskari" : other;
        for (const char* artifact : {"old-log.md", "old-audit.md", "old-state.json", "old-review-request.json",
                                     "old-debug.md", "notes-log.md", "app-state.json"}) {
            support::writeText(artifacts + "/" + artifact, std::string("kept ") + artifact + "\n");
        }
        support::writeText(artifacts + "/settings.json", "{\"debug\": true, \"debug_retention_hours\": 1}\n");
        if (c.linkRel == ".github") support::writeText(other + "/copilot-instructions.md", "# Theirs\n");
        ASSERT_TRUE(fs::makeDirectories(ws + "/.github"));
        if (c.linkRel == ".github") {
            ASSERT_EQ(::rmdir((ws + "/.github").c_str()), 0);
        }
        const std::string link = ws + "/" + c.linkRel;
        ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
        ageTree(other);
        const auto before = support::treeSnapshot(other);

        const std::string error =
            c.stepNote + link + ": leads to " + support::realPath(other) + ", outside the workspace " +
            support::realPath(ws);
        expectBlockedWithWarning(ws, error, "PreToolUse");

        EXPECT_EQ(support::treeSnapshot(other), before);
        EXPECT_EQ(fs::lstatPath(link)->type, fs::FileType::Symlink);
    }
}

// Links whose real path grows longer than the system takes as one path (a
// chain of 17 folders of 239 characters), and an own file that is a hard
// link to a file outside: the write is refused with one warning, and the
// folder outside, full of files that look like another session's stale
// ones, keeps every byte and every modification time.
TEST(OwnFiles, LongPathsAndHardLinksReachNothingOutside) {
    struct HostileSetup {
        std::string label;
        std::function<void(const std::string& ws, const std::string& outside)> make;
        std::function<std::string(const std::string& ws, const std::string& outside)> error;
    };
    auto leadsOut = [](const std::string& ws, const std::string& target) {
        return "leads to " + target + ", outside the workspace " + support::realPath(ws);
    };
    const std::string log = "/.github/.veskari/s1-log.md";
    const std::string debugLog = "/.github/.veskari/s1-debug.md";
    const std::vector<HostileSetup> setups = {
        {"Veskari root through a deep chain",
         [](const std::string& ws, const std::string& outside) {
             const std::string chain = support::makeDeepLinkChain(ws, 17, 239, "out", outside);
             ASSERT_TRUE(fs::makeDirectories(ws + "/.github"));
             ASSERT_EQ(::symlink(("../" + chain + "/out").c_str(), (ws + "/.github/.veskari").c_str()), 0);
         },
         [&](const std::string& ws, const std::string& outside) {
             return "create host .github/.veskari directory: mkdir " + ws + "/.github/.veskari: " +
                    leadsOut(ws, support::realPath(outside));
         }},
        {"session log through two links and a deep chain",
         [](const std::string& ws, const std::string& outside) {
             const std::string chain = support::makeDeepLinkChain(ws, 17, 239, "out", outside);
             ASSERT_EQ(::symlink((chain + "/out").c_str(), (ws + "/deep").c_str()), 0);
             ASSERT_TRUE(fs::makeDirectories(ws + "/.github/.veskari"));
             ASSERT_EQ(::symlink("../../deep/s1-log.md", (ws + "/.github/.veskari/s1-log.md").c_str()), 0);
         },
         [&](const std::string& ws, const std::string& outside) {
             return "ensure writable file " + ws + log + ": open " + ws + log + ": " +
                    leadsOut(ws, support::realPath(outside) + "/s1-log.md");
         }},
        // Every event with debugging on appends to the debug log.
        {"debug log hard-linked to a file outside",
         [&](const std::string& ws, const std::string& outside) {
             support::writeText(ws + "/.github/.veskari/settings.json", "{\"debug\": true}\n");
             ASSERT_EQ(::link((outside + "/s1-debug.md").c_str(), (ws + debugLog).c_str()), 0);
         },
         [&](const std::string& ws, const std::string&) {
             return "ensure writable file " + ws + debugLog + ": open " + ws + debugLog +
                    ": has 2 hard links, refused: a write would reach the file under its other names too";
         }},
    };
    for (const HostileSetup& c : setups) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string ws = dir.file("ws");
        const std::string outside = dir.file("outside");
        for (const char* name : {"s1-log.md", "s1-debug.md", "old-log.md", "old-audit.md", "old-state.json",
                                 "old-review-request.json"}) {
            support::writeText(outside + "/" + name, std::string("kept ") + name + "\n");
        }
        ASSERT_TRUE(fs::makeDirectories(ws));
        c.make(ws, outside);
        ageTree(outside);
        const auto before = support::treeSnapshot(outside);
        const std::string error = c.error(ws, outside);

        expectBlockedWithWarning(ws, error, "UserPromptSubmit");

        EXPECT_EQ(support::treeSnapshot(outside), before);
    }
}

// A root linked to a folder inside the workspace keeps working as before.
TEST(OwnFiles, LinkedRootInsideTheWorkspaceKeepsWorking) {
    TempDir dir;
    const std::string ws = dir.file("ws");
    ASSERT_TRUE(fs::makeDirectories(ws + "/.github"));
    ASSERT_TRUE(fs::makeDirectories(ws + "/tooling/veskari"));
    ASSERT_EQ(::symlink("../tooling/veskari", (ws + "/.github/.veskari").c_str()), 0);
    support::RunResult run = support::runProgram(TARNWELL_BINARY, eventJson("UserPromptSubmit", "s1", ws));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, R"({"continue":true})");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(support::listTree(ws + "/tooling/veskari"),
              ".gitignore\ns1-audit.md\ns1-log.md\ns1-state.json\nsettings.json\n");
}

// Line breaks in the session id or in the error text (here from the
// workspace path) never split the warning over several lines.
TEST(OwnFiles, AWarningIsAlwaysOneLine) {
    TempDir dir;
    const std::string ws = dir.file("re\npo\rsitory");
    const std::string instructions = ws + "/.github/copilot-instructions.md";
    const std::string start = "<!-- VESKARI_AUTO_MANAGED_LESSONS -->\n";
    support::writeText(instructions, start + start);

    support::RunResult run = support::runProgram(TARNWELL_BINARY, eventJson("Stop", "s\n1", ws));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    const std::string problem =
        ": expected one Veskari lesson marker block, found 2 start markers and 0 end markers";
    EXPECT_EQ(run.err, "Veskari session logger [Stop] session=s\\n1 warning: cannot safely repair " + dir.path +
                           "/re\\npo\\rsitory/.github/copilot-instructions.md" + problem + "\n");
    // The response keeps the text as it is, JSON-escaped.
    EXPECT_EQ(run.out, blockedStop("cannot safely repair " + instructions + problem));
}

// A host that closes its end of standard output early still sees exit 0.
TEST(OwnFiles, AClosedStandardOutputStillExitsZero) {
    TempDir dir;
    const std::string ws = dir.file("ws");
    support::RunOptions options;
    options.closedStdout = true;
    for (const char* event : {"SessionStart", "Stop"}) {
        support::RunResult run = support::runProgram(TARNWELL_BINARY, eventJson(event, "s1", ws), options);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << event;
        EXPECT_EQ(run.err, "") << event;
    }
    EXPECT_TRUE(support::exists(ws + "/.github/.veskari/s1-state.json"));
}

}  // namespace
}  // namespace tarnwell
