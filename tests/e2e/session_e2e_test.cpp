/*
 * Runs the built program as a child process for each hook event, passing the event JSON as its
 * input, and checks its exit status, standard output, standard error and the files it leaves under
 * .github/.veskari in a temporary workspace. run hands the input and any extra environment entries
 * to support::runProgram, and event builds the JSON for one hook call. Each test makes its own
 * TempDir, so no state passes between tests; within a test the order of run calls matters, because
 * each call reads the state file the previous call saved.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>

#include "os/fs.h"
#include "store/settings.h"
#include "store/state_file.h"
#include "support/responses.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::kContinue;
using support::RunResult;
using support::TempDir;

// env holds extra NAME=value entries for the child's environment; input is the program's whole
// input, one event per call.
RunResult run(const std::string& input, const std::vector<std::string>& env = {}) {
    return support::runProgram(TARNWELL_BINARY, input, env);
}

// Values are pasted in without JSON escaping, so callers pass them already escaped, and extra
// holds raw members appended after cwd: event("Stop","s1","/w",R"("stop_hook_active":true)") gives
// {"hook_event_name":"Stop","session_id":"s1","cwd":"/w","stop_hook_active":true}.
std::string event(const std::string& name, const std::string& session, const std::string& cwd,
                  const std::string& extra = "") {
    std::string e = "{\"hook_event_name\":\"" + name + "\",\"session_id\":\"" + session + "\",\"cwd\":\"" + cwd + "\"";
    if (!extra.empty()) e += "," + extra;
    return e + "}";
}

// Every input here must end with status 0 and the plain continue answer; empty text, whitespace,
// null, an empty object and a non-string event name stay silent, while an array, a number or
// trailing text after an object each give one warning line.
TEST(Entry, InputsThatAreNotEvents) {
    struct Case {
        std::string input;
        std::string err;
    } cases[] = {
        {"", ""},
        {"\n", ""},
        {" null ", ""},
        {"{}", ""},
        {"[]", "Veskari session logger warning: invalid hook event: expected a JSON object, got an array\n"},
        {"42", "Veskari session logger warning: invalid hook event: expected a JSON object, got a number\n"},
        {"{\"a\":1} x", "Veskari session logger warning: invalid JSON: "},
        {"{\"hook_event_name\":5,\"session_id\":\"s1\"}", ""},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.input);
        EXPECT_EQ(r.status, 0) << c.input;
        EXPECT_EQ(r.out, kContinue) << c.input;
        // A prefix match, because the invalid-JSON warning goes on with the parser's own detail;
        // an empty expected prefix always matches, so the next line is what demands silence in
        // those cases.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.input << " -> " << r.err;
        EXPECT_EQ(r.err.empty(), c.err.empty()) << c.input;
        if (!r.err.empty()) {
            // The first newline being the last character means the warning is exactly one line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one warning line";
        }
    }
}

TEST(Dispatcher, EventsMissingRequiredFieldsTouchNothing) {
    TempDir ws;
    // A cwd of only spaces, a missing session_id, a missing hook_event_name and an empty name:
    // none of them may create anything, not even the .github folder.
    const std::string cases[] = {
        event("PreToolUse", "s1", "   "),
        "{\"hook_event_name\":\"PreToolUse\",\"cwd\":\"" + ws.path + "\"}",
        "{\"session_id\":\"s1\",\"cwd\":\"" + ws.path + "\"}",
        event("", "s1", ws.path),
    };
    for (const std::string& input : cases) {
        RunResult r = run(input);
        EXPECT_EQ(r.out, kContinue) << input;
        EXPECT_EQ(r.err, "") << input;
    }
    EXPECT_EQ(support::listTree(ws.path), "");
}

TEST(Dispatcher, FirstEventCreatesStateAndLogs) {
    TempDir ws;
    std::string root = ws.file(".github/.veskari");
    RunResult r = run(event("SessionStart", "s1", ws.path, R"("timestamp":"2026-01-01T00:00:00Z")"));
    EXPECT_EQ(r.out, kContinue);
    EXPECT_EQ(r.err, "");
    // The exact text pins field order, two-space indentation and the closing newline; with one
    // event both timestamps are that event's timestamp.
    EXPECT_EQ(support::readText(root + "/s1-state.json"),
              "{\n"
              "  \"session_id\": \"s1\",\n"
              "  \"cwd\": \"" + ws.path + "\",\n"
              "  \"started_at\": \"2026-01-01T00:00:00Z\",\n"
              "  \"last_event_at\": \"2026-01-01T00:00:00Z\",\n"
              "  \"turn_evidence\": {\n"
              "    \"transcript_status\": \"unavailable\",\n"
              "    \"transcript_no_read_reason\": \"hook payload did not include transcript_path\"\n"
              "  },\n"
              "  \"user_prompt_index\": 1,\n"
              "  \"current_root_turn_id\": \"turn-00001\"\n"
              "}\n");
    EXPECT_EQ(support::readText(root + "/s1-log.md"), "");
    EXPECT_EQ(support::readText(root + "/s1-audit.md"), "");

    // A session whose first seen event is not SessionStart is saved as joined mid-session.
    TempDir ws2;
    run(event("PreToolUse", "s2", ws2.path));
    auto joined = parseState(support::readText(ws2.file(".github/.veskari/s2-state.json")));
    ASSERT_TRUE(joined);
    EXPECT_TRUE(joined->MidSessionJoin);
}

TEST(Dispatcher, RootTurnsAcrossEvents) {
    TempDir ws;
    std::string statePath = ws.file(".github/.veskari/s1-state.json");
    auto load = [&] { return parseState(support::readText(statePath)).value(); };

    // The first event opens turn-00001 with no prompt yet; the first prompt then claims that open
    // turn, and only a later prompt moves on to turn-00002.
    run(event("PreToolUse", "s1", ws.path, R"("timestamp":"t1")"));
    EXPECT_EQ(load().CurrentRootTurnID, "turn-00001");
    EXPECT_FALSE(load().CurrentRootTurnHasPrompt);

    run(event("UserPromptSubmit", "s1", ws.path, R"("prompt":"one","timestamp":"t2")"));
    State afterFirst = load();
    EXPECT_EQ(afterFirst.CurrentRootTurnID, "turn-00001");
    EXPECT_TRUE(afterFirst.CurrentRootTurnHasPrompt);
    EXPECT_EQ(afterFirst.StartedAt, "t1");
    EXPECT_EQ(afterFirst.LastEventAt, "t2");

    run(event("UserPromptSubmit", "s1", ws.path, R"("prompt":"two")"));
    State afterSecond = load();
    EXPECT_EQ(afterSecond.CurrentRootTurnID, "turn-00002");
    EXPECT_EQ(afterSecond.UserPromptIndex, 2);
    // This prompt carries no timestamp, so LastEventAt must differ from the earlier t2.
    EXPECT_NE(afterSecond.LastEventAt, "t2") << "no timestamp: stamped with the clock";

    // A name the program does not handle is answered but never saved.
    std::string before = support::readText(statePath);
    // The raw text is compared, so even LastEventAt must keep its old value although this event
    // carries t9.
    RunResult r = run(event("Notification", "s1", ws.path, R"("timestamp":"t9")"));
    EXPECT_EQ(r.out, kContinue);
    EXPECT_EQ(support::readText(statePath), before);
}

// A prompt index at the largest number a state file can hold: the next
// prompt still opens a turn, numbered as the last one, never wrapping to
// the session's first.
TEST(Dispatcher, APromptAfterTheLargestTurnNumber) {
    TempDir ws;
    const std::string statePath = ws.file(".github/.veskari/s1-state.json");
    // 9223372036854775807 is INT64_MAX; the state is written on one compact line, so reading must
    // not depend on the program's own indented layout.
    support::writeText(statePath, "{\"session_id\":\"s1\",\"cwd\":\"" + ws.path +
                                      "\",\"user_prompt_index\":9223372036854775807,"
                                      "\"current_root_turn_id\":\"turn-9223372036854775807\","
                                      "\"current_root_turn_has_prompt\":true,\"finalized_for_turn\":true}\n");
    RunResult r = run(event("UserPromptSubmit", "s1", ws.path, R"("prompt":"p")"));
    EXPECT_EQ(r.out, kContinue);
    EXPECT_EQ(r.err, "");
    State st = parseState(support::readText(statePath)).value();
    EXPECT_EQ(st.UserPromptIndex, INT64_MAX);
    EXPECT_EQ(st.CurrentRootTurnID, "turn-9223372036854775807");
    EXPECT_TRUE(st.CurrentRootTurnHasPrompt);
    // The prompt still opens a turn: the finalized flag from the earlier turn is cleared while
    // index and id stay at the maximum.
    EXPECT_FALSE(st.FinalizedForTurn) << "a new turn, open for review";
}

TEST(Dispatcher, ReviewRequestFileIsClearedByAPrompt) {
    TempDir ws;
    run(event("SessionStart", "s1", ws.path));
    std::string request = ws.file(".github/.veskari/s1-review-request.json");
    // Any file at that path, here just {}, must be gone after the next prompt.
    support::writeText(request, "{}");
    run(event("UserPromptSubmit", "s1", ws.path, R"("prompt":"p")"));
    EXPECT_FALSE(support::exists(request));
}

TEST(Dispatcher, BootstrapFailureBlocksOnlyStop) {
    TempDir ws;
    // A regular file named .github makes the workspace folders impossible to create.
    support::writeText(ws.file(".github"), "a file where the folder belongs");
    RunResult stop = run(event("Stop", "s1", ws.path));
    EXPECT_EQ(stop.out.rfind(R"({"hookSpecificOutput":{"hookEventName":"Stop","decision":"block","reason":"Veskari host bootstrap is blocked: )", 0),
              0u)
        << stop.out;
    // The block reason ends with this fixed advice after the failure detail.
    EXPECT_NE(stop.out.find(R"(. Fix the workspace filesystem or the Veskari marker block in .github/copilot-instructions.md, then retry Stop."}})"),
              std::string::npos);
    EXPECT_EQ(stop.err.rfind("Veskari session logger [Stop] session=s1 warning: ", 0), 0u) << stop.err;
    EXPECT_EQ(stop.err.find('\n'), stop.err.size() - 1);

    RunResult pre = run(event("PreToolUse", "s1", ws.path));
    EXPECT_EQ(pre.out, kContinue);
    EXPECT_EQ(pre.err.rfind("Veskari session logger [PreToolUse] session=s1 warning: ", 0), 0u);
    // The non-Stop event continues with a warning and creates nothing beside the .github file.
    EXPECT_EQ(support::listTree(ws.path), ".github\n");
}

TEST(Dispatcher, RuntimeFileFailureBlocksStopWithoutSaving) {
    TempDir ws;
    run(event("SessionStart", "s1", ws.path));
    std::string audit = ws.file(".github/.veskari/s1-audit.md");
    std::string statePath = ws.file(".github/.veskari/s1-state.json");
    std::remove(audit.c_str());
    // Writing a file inside audit/ turns the audit log's path into a folder, so preparing the
    // runtime files fails after the state already exists.
    support::writeText(audit + "/blocker", "");  // a folder where the audit log belongs
    std::string before = support::readText(statePath);
    RunResult stop = run(event("Stop", "s1", ws.path, R"("timestamp":"later")"));
    EXPECT_NE(stop.out.find(R"("decision":"block")"), std::string::npos);
    EXPECT_NE(stop.err.find("ensure writable file " + audit), std::string::npos) << stop.err;
    // The event carried timestamp "later", so unchanged text shows nothing was saved.
    EXPECT_EQ(support::readText(statePath), before);
}

// When the program's own files cannot be prepared, the first Stop is
// blocked with the reason; the host's next Stop, sent after that block, is
// let through, or the agent could never finish its answer. Both give the
// same one warning line.
TEST(Dispatcher, AFailureBeforeTheGatesBlocksOnlyTheFirstStop) {
    struct Case {
        std::string stage;
        // stage labels the trace, prepare sets up the failure and returns the cwd to send, and
        // error is the expected warning text after the tag; bootstrap leaves it empty, so only the
        // tag is checked there.
        std::function<std::string(TempDir&)> prepare;  // gives the event's cwd, JSON-escaped
        std::string error;                              // the start of the warning
    } cases[] = {
        {"root", [](TempDir& ws) { return ws.path + "\\u0000x"; },
         "workspace path contains an unsupported null byte"},
        {"bootstrap",
         [](TempDir& ws) {
             support::writeText(ws.file(".github"), "a file where the folder belongs");
             return ws.path;
         },
         ""},
        {"runtime files",
         [](TempDir& ws) {
             run(event("SessionStart", "s1", ws.path));
             std::string audit = ws.file(".github/.veskari/s1-audit.md");
             std::remove(audit.c_str());
             support::writeText(audit + "/blocker", "");
             return ws.path;
         },
         "ensure writable file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        TempDir ws;
        const std::string cwd = c.prepare(ws);
        const std::string statePath = ws.file(".github/.veskari/s1-state.json");
        // Stages that never reached the state file give an empty snapshot, and the check at the
        // end is skipped for them.
        const std::string stateBefore = support::exists(statePath) ? support::readText(statePath) : "";

        // stop_hook_active false marks the host's first Stop; the second call sets it true, as the
        // host does after a block.
        RunResult first = run(event("Stop", "s1", cwd, R"("stop_hook_active":false)"));
        EXPECT_EQ(first.out.rfind(R"({"hookSpecificOutput":{"hookEventName":"Stop","decision":"block","reason":)"
                                  R"("Veskari host bootstrap is blocked: )",
                                  0),
                  0u)
            << first.out;
        const std::string warning = "Veskari session logger [Stop] session=s1 warning: " + c.error;
        EXPECT_EQ(first.err.rfind(warning, 0), 0u) << first.err;
        EXPECT_EQ(first.err.find('\n'), first.err.size() - 1) << first.err;

        RunResult again = run(event("Stop", "s1", cwd, R"("stop_hook_active":true)"));
        EXPECT_EQ(again.out, kContinue);
        // The let-through Stop repeats the same warning line rather than staying silent.
        EXPECT_EQ(again.err, first.err);
        if (support::exists(statePath)) {
            EXPECT_EQ(support::readText(statePath), stateBefore) << "nothing saved";
        }
    }
}

TEST(Dispatcher, OutOfDateInstallationTouchesNoState) {
    TempDir ws;
    // With VESKARI_BINARY_STALE set, the program still exits 0 and writes no state.
    RunResult r = run(event("UserPromptSubmit", "s1", ws.path), {"VESKARI_BINARY_STALE= rebuild "});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(support::exists(ws.file(".github/.veskari/s1-state.json")));
}

TEST(Dispatcher, SessionIdWithNulNeverReachesAnotherFile) {
    TempDir ws;
    run(event("SessionStart", "s1", ws.path, R"("timestamp":"mine")"));
    std::string statePath = ws.file(".github/.veskari/s1-state.json");
    std::string before = support::readText(statePath);
    // The id decodes to s1, a NUL byte, then evil; a path cut at the NUL would name s1's own
    // files, so s1's state must stay byte-for-byte the same.
    RunResult r = run(event("SessionStart", "s1\\u0000evil", ws.path));
    EXPECT_EQ(r.out, kContinue);
    EXPECT_NE(r.err.find("unsupported null byte"), std::string::npos) << r.err;
    EXPECT_EQ(support::readText(statePath), before);
}

// Some editors save a file with a UTF-8 byte-order mark in front: the
// program's own JSON files are read as they would be without it.
TEST(Dispatcher, OwnJsonFilesWithAByteOrderMarkAreRead) {
    // EF BB BF is the UTF-8 byte-order mark, put in front of both the settings file and the state
    // file.
    const std::string bom = "\xEF\xBB\xBF";
    TempDir ws;
    const std::string root = ws.file(".github/.veskari");
    run(event("SessionStart", "s1", ws.path, R"("timestamp":"t0")"));
    run(event("UserPromptSubmit", "s1", ws.path, R"("prompt":"one")"));

    SessionRuntimeSettings mine;
    // Debug on makes reading the settings visible through the s1-debug.md file it creates.
    mine.Debug = true;
    mine.PurgeTail = 3;
    const std::string settings = bom + marshalSettingsWithHelp(mine);
    support::writeText(root + "/settings.json", settings);
    const std::string statePath = root + "/s1-state.json";
    support::writeText(statePath, bom + support::readText(statePath));

    RunResult r = run(event("UserPromptSubmit", "s1", ws.path, R"("prompt":"two")"));
    EXPECT_EQ(r.out, kContinue);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(support::readText(root + "/settings.json"), settings) << "the user's values stay as they are";
    EXPECT_TRUE(support::exists(root + "/s1-debug.md")) << "the debug setting is taken";
    auto st = parseState(support::readText(statePath));
    ASSERT_TRUE(st);
    // SessionStart opened turn 1 and prompt one claimed it, so two reaching index 2 shows the
    // marked state was read, not restarted.
    EXPECT_EQ(st->UserPromptIndex, 2) << "the session goes on from the saved state";
    EXPECT_EQ(st->StartedAt, "t0");
}

// A process killed in the middle of a replace leaves its temporary file,
// as large as the file it was to replace; the purge takes it once it is
// older than the session files' retention, whichever session left it.
TEST(Dispatcher, TemporaryFilesOfKilledReplacesArePurged) {
    TempDir ws;
    const std::string root = ws.file(".github/.veskari");
    run(event("SessionStart", "s1", ws.path));
    // Files at 16 and 60 minutes go and the one at 1 minute stays, so by these cases the retention
    // lies between 1 and 16 minutes; the name prefix, this session, another session or the
    // settings file, does not matter.
    struct Leftover {
        const char* name;
        double ageMinutes;
        bool kept;
    } leftovers[] = {
        {"s1-log.md.tmp-4811", 16, false},  // this session's
        {"s2-state.json.tmp-93", 60, false},
        {"settings.json.tmp-7", 16, false},
        {"s1-state.json.tmp-12", 1, true},  // may be a replace under way
    };
    for (const Leftover& l : leftovers) {
        support::writeText(root + "/" + l.name, std::string(4096, 'x'));
        // The purge judges age by modification time, so each file is backdated after being
        // written.
        ASSERT_TRUE(fs::setModifiedTime(root + "/" + l.name, support::minutesAgo(l.ageMinutes)));
    }
    // Any event of the session starts the purge; it must run without a warning.
    RunResult r = run(event("PreToolUse", "s1", ws.path));
    EXPECT_EQ(r.err, "");
    for (const Leftover& l : leftovers) EXPECT_EQ(support::exists(root + "/" + l.name), l.kept) << l.name;
}

TEST(Dispatcher, StopOfAnUnrecordedExchangeIsSkippedWithAMessage) {
    TempDir ws;
    run(event("UserPromptSubmit", "s1", ws.path, R"("prompt":"p")"));
    RunResult r = run(event("Stop", "s1", ws.path, R"("timestamp":"stop-time")"));
    // A Stop after a prompt with no recorded assistant output gets the skip answer, neither
    // continue nor block, and the turn is closed with the abort reason below.
    EXPECT_EQ(r.out, support::kUnrecordedExchangeSkip);
    EXPECT_EQ(r.err, "");
    auto st = parseState(support::readText(ws.file(".github/.veskari/s1-state.json")));
    EXPECT_EQ(st->LastEventAt, "stop-time");
    EXPECT_TRUE(st->FinalizedForTurn);
    EXPECT_EQ(st->StopReviewAbortReason, "current root turn had no recorded assistant visible output before spawn");
    EXPECT_EQ(support::readText(ws.file(".github/.veskari/s1-log.md")), "") << "no handoff without the contract";
}

}  // namespace
}  // namespace tarnwell
