/*
 * Tests the out-of-date helper path. isBinaryStale reads an environment marker and trims it to a
 * detail string. handleStaleBinaryEvent answers every hook event with a plain continue, or a
 * continue with a rebuild message for Stop. It only appends to the session, audit and debug logs
 * and leaves every other workspace file alone. File errors never change the answer, and events
 * without a usable root or session write nothing at all.
 */
#include "review/out_of_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "store/settings.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"
#include "support/events.h"

namespace tarnwell {
namespace {

using support::readText;
using support::TempDir;
using support::writeText;

// Environment variable whose trimmed value marks the helper as stale.
constexpr const char* kMarker = "VESKARI_BINARY_STALE";
constexpr const char* kDetail = "new version required";
// The exact system message expected on Stop; kDetail appears inside it after the dash.
const std::string kStopMessage =
    "Veskari skipped its review because the session helper is out of date \u2014 new version required. "
    "Run scripts/build_tarnwell.sh to rebuild.";

// Sets the marker for one test and puts the old value back afterwards.
struct MarkerGuard {
    // Empty when the variable was unset before the guard, so the destructor unsets it again
    // instead of setting it to an empty value.
    std::optional<std::string> previous;
    explicit MarkerGuard(const char* value) {
        // The old value has to be read before it is overwritten.
        if (const char* old = std::getenv(kMarker)) previous = old;
        // A null value means the test case wants the variable unset.
        if (value == nullptr) {
            ::unsetenv(kMarker);
        } else {
            ::setenv(kMarker, value, 1);
        }
    }
    ~MarkerGuard() {
        if (previous) {
            ::setenv(kMarker, previous->c_str(), 1);
        } else {
            ::unsetenv(kMarker);
        }
    }
};

// Leading and trailing whitespace is trimmed, including the non-ASCII whitespace escapes, and a
// value that is blank after trimming counts as not stale.
TEST(OutOfDate, MarkIsTheTrimmedValue) {
    struct Case {
        const char* value;
        bool stale;
        std::string detail;
    } cases[] = {
        {nullptr, false, ""},
        {"", false, ""},
        {" \t\n ", false, ""},
        {"\u00a0\u3000", false, ""},
        {"  new version required \n", true, "new version required"},
        {"\u2003v2\u00a0", true, "v2"},
    };
    // Each case gets its own guard, so the variable is restored at the end of every iteration and
    // one case cannot leak into the next.
    for (const Case& c : cases) {
        MarkerGuard marker(c.value);
        StaleBinary got = isBinaryStale();
        EXPECT_EQ(got.Stale, c.stale) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(got.Detail, c.detail) << (c.value ? c.value : "(unset)");
    }
}

// A session whose files already exist, as any earlier event leaves them.
struct StaleWorkspace {
    // dir has to be declared first: members are initialised in declaration order, and the paths
    // below call dir.file.
    TempDir dir;
    std::string ws = dir.file("repo");
    std::string root = ws + "/.github/.veskari";
    std::string sessionLog = root + "/s1-log.md";
    std::string auditLog = root + "/s1-audit.md";
    std::string debugLog = root + "/s1-debug.md";

    // Sets up the settings, a gitignore, a state file with prompt index 3, a review request and
    // instructions, so later checks can show none of them are rewritten.
    explicit StaleWorkspace(bool debug) {
        SessionRuntimeSettings settings;
        settings.Debug = debug;
        writeText(root + "/settings.json", marshalSettingsWithHelp(settings));
        writeText(root + "/.gitignore", "*\n");
        writeText(root + "/s1-state.json", R"({"session_id":"s1","user_prompt_index":3})");
        writeText(root + "/s1-review-request.json", "{}");
        writeText(ws + "/.github/copilot-instructions.md", "# rules\n");
        // The logs start empty, so each test can compare their full contents exactly.
        for (const std::string& log : {sessionLog, auditLog, debugLog}) writeText(log, "");
    }

    // The cwd is padded with spaces, so the handler must trim it to find the workspace root; the
    // transcript path points at a file that is never created.
    HookEvent event(std::string_view name) const {
        return support::eventOf(R"({"hook_event_name":")" + std::string(name) + R"(","session_id":"s1","cwd":"  )" +
                                    ws + R"( ","timestamp":"t1","prompt":"fix it","transcript_path":")" +
                                    dir.file("transcript.jsonl") + R"(","stop_hook_active":true})");
    }

    // Everything in the workspace but the three logs the guard appends to.
    std::map<std::string, std::string> untouchedPart() const {
        return support::treeSnapshot(
            ws, {".github/.veskari/s1-log.md", ".github/.veskari/s1-audit.md", ".github/.veskari/s1-debug.md"});
    }
};

// Runs every event name with debug on and off. "Notification" and the lower-case "stop" are
// outside the handled set, and only the exact name "Stop" is treated as a stop.
TEST(OutOfDate, EachEventIsOnlyLogged) {
    const std::string names[] = {"SessionStart", "UserPromptSubmit", "PreToolUse",   "PostToolUse", "PreCompact",
                                 "SubagentStart", "SubagentStop",    "Stop",         "Notification", "stop"};
    const std::set<std::string> handled = {"SessionStart", "UserPromptSubmit", "PreToolUse",   "PostToolUse",
                                           "PreCompact",   "SubagentStart",    "SubagentStop", "Stop"};
    for (bool debug : {false, true}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name + (debug ? " with debug" : " without debug"));
            StaleWorkspace w(debug);
            const auto before = w.untouchedPart();

            // Compares a snapshot taken before the handler runs with one taken after.
            HookResponse response = handleStaleBinaryEvent(w.event(name), kDetail);

            const bool isStop = name == "Stop";
            EXPECT_EQ(encodeHookResponse(response),
                      isStop ? R"({"continue":true,"systemMessage":")" + kStopMessage + "\"}" : R"({"continue":true})");
            EXPECT_EQ(w.untouchedPart(), before) << "no state, settings or request file is written";

            // Stop is logged under the title "Stop Review Handoff"; other events use their own
            // name, even unhandled ones.
            const std::string title = isStop ? "Stop Review Handoff" : name;
            // The session log gets only a heading and an empty Evidence section, with no file
            // header.
            EXPECT_EQ(readText(w.sessionLog), "## Session Event: " + title + "\n\n### Evidence\n");

            if (isStop) {
                // Record times are masked to "T". The audit log, unlike the session log, gains its
                // header because the file was empty.
                EXPECT_EQ(support::maskedRecordTimes(readText(w.auditLog)),
                          "# Veskari Audit Log\n\n"
                          "- Format: `veskari-session-audit-log-v1`\n"
                          "- Session: `s1`\n\n---\n\n"
                          "## Veskari Audit Judgment\n\n"
                          "- Time: `T`\n"
                          "- Entry Type: `audit_closeout_abort`\n"
                          "- Session: `s1`\n"
                          "- Closeout Status: `skipped`\n"
                          "- Closeout Reason: `binary out of date: new version required; rebuild with "
                          "scripts/build_tarnwell.sh`\n");
            } else {
                EXPECT_EQ(readText(w.auditLog), "");
            }

            // A debug record is written only when debug is on and the event is one of the handled
            // names.
            if (debug && handled.contains(name)) {
                // Only the event's identity and the detail: no payload, state,
                // transcript or response.
                EXPECT_EQ(support::maskedRecordTimes(readText(w.debugLog)),
                          "# Veskari Debug Log\n\n"
                          "- Format: `veskari-session-debug-log-v1`\n"
                          "- Session: `s1`\n"
                          "- Workspace: `" + w.ws + "`\n"
                          "- Session Log: `" + w.sessionLog + "`\n\n---\n\n"
                          "## Hook Debug: " + name + "\n\n"
                          "- Time: `T`\n"
                          "- Entry Type: `stale_binary_skip`\n"
                          "- Session: `s1`\n"
                          "- Workspace: `" + w.ws + "`\n\n"
                          "### Hook\n"
                          "- Timestamp: `t1`\n"
                          "- Hook Event: `" + name + "`\n"
                          "- Source: `stale binary: new version required`\n");
            } else {
                EXPECT_EQ(readText(w.debugLog), "");
            }
        }
    }
}

// The event fields are copied without trimming. Source is replaced by "stale binary: " plus the
// detail, so "resume" is discarded. No transcript or verbose context is attached.
TEST(OutOfDate, DebugRecordCopiesTheEventUntrimmed) {
    HookEvent event = support::eventOf(
        R"({"hook_event_name":" Stop","session_id":" s1 ","cwd":" /w ","timestamp":" t ","source":"resume"})");
    DebugLogRecord r = buildStaleBinaryDebugRecord(event, "v2");
    EXPECT_EQ(r.EntryType, "stale_binary_skip");
    EXPECT_EQ(r.Hook.HookEventName, " Stop");
    EXPECT_EQ(r.Hook.SessionID, " s1 ");
    EXPECT_EQ(r.Hook.CWD, " /w ");
    EXPECT_EQ(r.Hook.Timestamp, " t ");
    EXPECT_EQ(r.Hook.Source, "stale binary: v2");
    EXPECT_FALSE(r.Transcript);
    EXPECT_FALSE(r.VerboseContext);
}

// With no settings or state present, the handler creates no state, settings or debug file.
TEST(OutOfDate, FreshSessionGetsNoStateFile) {
    TempDir dir;
    HookEvent event = support::eventOf(R"({"hook_event_name":"Stop","session_id":"s1","cwd":")" + dir.path + "\"}");
    EXPECT_EQ(handleStaleBinaryEvent(event, kDetail).SystemMessage, kStopMessage);
    // No bootstrap ran: only the two logs this Stop appended to exist.
    EXPECT_EQ(support::listTree(dir.path), ".github\n.github/.veskari\n.github/.veskari/s1-audit.md\n"
                                           ".github/.veskari/s1-log.md\n");
}

// Nothing on this path is reported: whatever cannot be written is left out
// and the answer stays the same.
TEST(OutOfDate, FileFailuresNeverChangeTheAnswer) {
    // Each case blocks one path and says which of the three logs should still end up with text.
    struct Case {
        std::string name;
        std::string blocker;  // a regular file where a folder is needed, or a folder where a log belongs
        bool blockerIsFolder;
        bool sessionLogged, audited, debugLogged;
    } cases[] = {
        {"no .github folder", ".github", false, false, false, false},
        {"no root folder", ".github/.veskari", false, false, false, false},
        {"session log is a folder", ".github/.veskari/s1-log.md", true, false, true, true},
        {"audit log is a folder", ".github/.veskari/s1-audit.md", true, true, false, true},
        {"debug log is a folder", ".github/.veskari/s1-debug.md", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaleWorkspace w(true);
        const std::string blocker = w.ws + "/" + c.blocker;
        // Clears whatever StaleWorkspace put at this path before placing the blocker there.
        std::filesystem::remove_all(blocker);
        if (c.blockerIsFolder) {
            // The folder gets an inner entry, so the log's place holds a non-empty folder.
            std::filesystem::create_directories(blocker + "/inner");
        } else {
            writeText(blocker, "not a folder");
        }
        HookResponse response = handleStaleBinaryEvent(w.event("Stop"), kDetail);
        // The response is the same in every case, whatever failed to be written.
        EXPECT_EQ(response, continueResponseWithSystemMessage(kStopMessage));
        // A folder left in a log's place reads as false here, just like a missing or empty file.
        auto holdsText = [](const std::string& path) {
            return std::filesystem::is_regular_file(path) && !readText(path).empty();
        };
        EXPECT_EQ(holdsText(w.sessionLog), c.sessionLogged);
        EXPECT_EQ(holdsText(w.auditLog), c.audited);
        EXPECT_EQ(holdsText(w.debugLog), c.debugLogged);
    }
}

TEST(OutOfDate, WithoutRootOrSessionNothingIsLogged) {
    TempDir dir;
    // The three events have no session id, a blank cwd, and a cwd containing a NUL character.
    const std::string events[] = {
        R"({"hook_event_name":"Stop","cwd":")" + dir.path + "\"}",
        R"({"hook_event_name":"Stop","session_id":"s1","cwd":"  "})",
        R"({"hook_event_name":"Stop","session_id":"s1","cwd":")" + dir.path + R"(\u0000x"})",
    };
    for (const std::string& text : events) {
        EXPECT_EQ(handleStaleBinaryEvent(support::eventOf(text), kDetail).SystemMessage, kStopMessage) << text;
        // The temp folder stays empty after each event: no root is created and nothing is logged.
        EXPECT_EQ(support::listTree(dir.path), "") << text;
    }
}

}  // namespace
}  // namespace tarnwell
