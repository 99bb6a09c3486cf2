/*
 * Runs the built program as a hook with an environment entry marking the installation out of date,
 * and checks that every event still exits 0 with its usual answer while only logs change. Session
 * gives each test its own workspace, Veskari root and transcript, and sends every event for
 * session s1. The first test sets state up with unmarked runs, snapshots all but the three logs,
 * runs each event marked, then compares. One last unmarked run shows the session resumes from its
 * saved cursor. Two more tests cover an unwritable workspace and the rebuild script that the
 * answer names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "model/state.h"
#include "store/settings.h"
#include "store/state_file.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::readText;
using support::RunResult;
using support::TempDir;

const std::string kMarker = "VESKARI_BINARY_STALE=  new version required ";
// Only Stop gets this answer, with a system message naming the rebuild script; every other marked
// event answers a bare continue.
const std::string kStopAnswer =
    R"({"continue":true,"systemMessage":"Veskari skipped its review because the session helper is out of date )"
    "\u2014"
    R"( new version required. Run scripts/build_tarnwell.sh to rebuild."})";

// Members are initialised in declaration order, so dir must stay first: ws, root and transcript
// are all built from its path.
struct Session {
    TempDir dir;
    std::string ws = dir.file("repo");
    std::string root = ws + "/.github/.veskari";
    std::string transcript = dir.file("transcript.jsonl");

    // Every event uses session s1 and the same prompt; env holds extra entries for the child's
    // environment, such as kMarker.
    RunResult run(std::string_view name, const std::vector<std::string>& env = {}) const {
        const std::string event = R"({"hook_event_name":")" + std::string(name) + R"(","session_id":"s1","cwd":")" +
                                  ws + R"(","transcript_path":")" + transcript + R"(","prompt":"fix the build"})";
        return support::runProgram(TARNWELL_BINARY, event, env);
    }
    // Rewrites the whole transcript with one JSON line appended, so ids keep the order they were
    // added in.
    void addTranscriptLine(std::string_view id, std::string_view text) const {
        support::writeText(transcript, readText(transcript) + R"({"type":"user.message","id":")" + std::string(id) +
                                           R"(","data":{"content":")" + std::string(text) + "\"}}\n");
    }
    // Everything in the workspace but the three logs the guard appends to.
    std::map<std::string, std::string> untouchedPart() const {
        return support::treeSnapshot(
            ws, {".github/.veskari/s1-log.md", ".github/.veskari/s1-audit.md", ".github/.veskari/s1-debug.md"});
    }
};

TEST(OutOfDateEndToEnd, MarkedInstallationOnlyLogs) {
    Session s;
    SessionRuntimeSettings settings;
    settings.Debug = true;
    support::writeText(s.root + "/settings.json", marshalSettingsWithHelp(settings));
    s.addTranscriptLine("e1", "fix the build");
    ASSERT_EQ(s.run("SessionStart").err, "");
    ASSERT_EQ(s.run("UserPromptSubmit").err, "");
    support::writeText(s.root + "/s1-review-request.json", "{}");
    s.addTranscriptLine("e2", "and the tests");  // left for the first event after the mark
    // Taken after setup, so it holds the state, request file, settings and cursor the marked runs
    // must leave alone.
    const auto before = s.untouchedPart();
    const std::string debugBefore = readText(s.root + "/s1-debug.md");

    const std::vector<std::string> names = {"SessionStart", "UserPromptSubmit", "PreToolUse",   "PostToolUse",
                                            "PreCompact",   "SubagentStart",    "SubagentStop", "Notification",
                                            "Stop"};
    for (const std::string& name : names) {
        RunResult r = s.run(name, {kMarker});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, name == "Stop" ? kStopAnswer : R"({"continue":true})") << name;
        EXPECT_EQ(r.err, "") << name;
    }
    EXPECT_EQ(s.untouchedPart(), before) << "state, request, settings and cursor stay as they were";

    const std::string sessionLog = readText(s.root + "/s1-log.md");
    // Nine names give nine session events, and the last one is the Stop handoff.
    EXPECT_EQ(support::countOccurrences(sessionLog, "## Session Event: "), names.size());
    EXPECT_TRUE(sessionLog.ends_with("\n\n---\n\n## Session Event: Stop Review Handoff\n\n### Evidence\n"))
        << sessionLog;

    const std::string audit = readText(s.root + "/s1-audit.md");
    EXPECT_EQ(support::countOccurrences(audit, "## Veskari Audit Judgment"), 1u);
    EXPECT_NE(audit.find("- Entry Type: `audit_closeout_abort`\n- Session: `s1`\n- Closeout Status: `skipped`\n"
                         "- Closeout Reason: `binary out of date: new version required; rebuild with "
                         "scripts/build_tarnwell.sh`\n"),
              std::string::npos)
        << audit;

    // One stale record per handled name, behind the records already there.
    const std::string debug = readText(s.root + "/s1-debug.md");
    // The debug log is only appended to, so the earlier records must survive as a prefix.
    ASSERT_TRUE(debug.starts_with(debugBefore));
    const std::string added = debug.substr(debugBefore.size());
    // Nine names but eight records: Notification writes a session event yet no debug record.
    EXPECT_EQ(support::countOccurrences(added, "\n---\n\n## Hook Debug: "), names.size() - 1);
    EXPECT_EQ(support::countOccurrences(added, "- Entry Type: `stale_binary_skip`\n"), names.size() - 1);
    EXPECT_EQ(added.find("Hook Debug: Notification"), std::string::npos);
    EXPECT_EQ(added.find("### Context"), std::string::npos) << "no state or response shown";

    // With the mark gone the session goes on from its saved cursor.
    ASSERT_EQ(s.run("PreToolUse").err, "");
    auto st = parseState(readText(s.root + "/s1-state.json"));
    ASSERT_TRUE(st);
    // e2 was added before the marked runs, so this unmarked PreToolUse picked it up from the
    // cursor saved before them.
    EXPECT_EQ(st->DebugTranscriptLastEventID, "e2");
    // Still 1, so the marked UserPromptSubmit was not counted.
    EXPECT_EQ(st->UserPromptIndex, 1);
}

TEST(OutOfDateEndToEnd, UnwritableWorkspaceStillGetsTheAnswer) {
    Session s;
    // A regular file named .github leaves no way to create the Veskari folder beneath it.
    support::writeText(s.ws + "/.github", "a file where the folder belongs");
    for (const std::string name : {"PreToolUse", "Stop"}) {
        RunResult r = s.run(name, {kMarker});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, name == "Stop" ? kStopAnswer : R"({"continue":true})");
        EXPECT_EQ(r.err, "") << "nothing on this path is reported";
    }
    // Nothing was created, so the listing holds only that file.
    EXPECT_EQ(support::listTree(s.ws), ".github\n");
}

// The Stop's message and the audit record send the user to a rebuild script:
// it must be there, in the repository, and runnable as named.
TEST(OutOfDateEndToEnd, NamedRebuildScriptExists) {
    Session s;
    const RunResult r = s.run("Stop", {kMarker});
    ASSERT_EQ(r.status, 0);
    // Takes the first scripts/ path found in the Stop answer and in the audit log.
    const std::regex script("scripts/[A-Za-z0-9_.-]+");
    for (const std::string& text : {r.out, readText(s.root + "/s1-audit.md")}) {
        std::smatch named;
        ASSERT_TRUE(std::regex_search(text, named, script)) << text;
        const std::string path = std::string(TARNWELL_SOURCE_DIR) + "/" + named.str();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << named.str();
        // The named path must be a regular file that its owner can execute.
        EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR)) << named.str();
    }
}

}  // namespace
}  // namespace tarnwell
