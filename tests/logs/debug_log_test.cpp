/*
 * Tests the debug log: building a DebugLogRecord from a hook event plus optional state, loaded
 * judgment, response, error, transcript and artifact touches, then rendering its header and
 * Markdown body. Null pointers drop their part of the record, unset strings and zero counters drop
 * their bullets, and multi-line values go into fenced blocks. Helper tests cover each context
 * block on its own, the per-hook debug switch, and line feeds hidden in data keys.
 */
#include "logs/debug_log.h"

#include <gtest/gtest.h>

#include <string>

#include "markdown/writer.h"
#include "store/settings.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"
#include "support/events.h"

namespace tarnwell {
namespace {

using support::parseOrFail;
using support::TempDir;
using support::writeText;
// String temporaries keep g++ 12 from a false -Wrestrict on short literals.
using namespace std::string_literals;

// A response with only Continue set, which renders as the single bullet Continue: true.
HookResponse continueOnly() {
    HookResponse r;
    r.Continue = true;
    return r;
}

using support::fenced;

// A PostToolUse payload whose tool_response holds a line feed, so that value is fenced; under Hook
// Payload its keys print in sorted order, not in the order written here.
const char* const kPostToolUse = R"({"hook_event_name":"PostToolUse","session_id":"s1","cwd":"/w",
    "timestamp":"2026-01-01T00:00:01Z","transcript_path":"/t/x.jsonl","tool_name":"read_file",
    "tool_input":{"filePath":"/w/a.md"},"tool_use_id":"call_1","tool_response":"line one\nline two",
    "model":{"id":"gpt-5"}})";

// State for the snapshot bullets; the review flags stay false and still print, while
// SelfLearningInvocationsStartedForTurn stays zero and so has no bullet.
State fixedState() {
    State st;
    st.SessionID = "s1"s;
    st.CWD = "/w"s;
    st.StartedAt = "2026-01-01T00:00:00Z"s;
    st.LastEventAt = "2026-01-01T00:00:01Z"s;
    st.MidSessionJoin = true;  // not shown
    st.UserPromptIndex = 1;
    st.CurrentRootTurnID = "turn-00001"s;
    st.CurrentRootTurnHasPrompt = true;
    st.StopBlocksIssuedForTurn = 1;
    st.DebugTranscriptPath = "/t/x.jsonl"s;
    st.DebugTranscriptLastEventID = "e7"s;
    st.ReviewsSpentThisSession = 2;  // not shown
    return st;
}

TEST(DebugLog, RecordWithEverySection) {
    const HookEvent event = support::eventOf(kPostToolUse);
    const State st = fixedState();
    Judgment loaded;
    loaded.Disposition = "record"s;
    loaded.RootTurnID = "turn-00001"s;
    TranscriptCapture transcript;
    transcript.Path = "/t/x.jsonl"s;
    transcript.ReadAt = "2026-01-01T00:00:02Z"s;
    transcript.Status = "missing"s;
    transcript.NoReadReason = "transcript file does not exist"s;
    transcript.MaxBytes = 268435456;
    transcript.MaxEvents = 4096;
    transcript.RuntimeDebug = TranscriptRuntimeContext{"copilot-agent", "1.2.3", ""};
    const Error err = makeError("save state: disk full\nretry later");
    const std::vector<std::string> touches = {"ensure-created session-log ok: /w/.github/.veskari/s1-log.md"};

    // Every optional input is passed by pointer here, so each section of the record is filled;
    // other tests pass nullptr to drop parts.
    DebugLogRecord record =
        buildDebugLogRecordWithTranscript(event, &st, &loaded, continueOnly(), &err, &transcript, touches);
    EXPECT_EQ(record.EntryType, "hook_debug");
    // TS is stamped when the record is built, so it is only checked for presence and then pinned
    // to a fixed time for the exact comparison below.
    EXPECT_FALSE(record.TS.empty());
    record.TS = "2026-01-01T00:00:03Z"s;

    // The session log path joins the workspace, .github/.veskari/ and the session id with the
    // -log.md suffix: /w and s1 give /w/.github/.veskari/s1-log.md.
    EXPECT_EQ(renderDebugLogHeader(record),
              "# Veskari Debug Log\n"
              "\n"
              "- Format: `veskari-session-debug-log-v1`\n"
              "- Session: `s1`\n"
              "- Workspace: `/w`\n"
              "- Session Log: `/w/.github/.veskari/s1-log.md`");
    // OriginalBytes and CapturedBytes are zero and have no bullets, MaxBytes shows as Max Event
    // Bytes, the runtime context's empty third member is skipped, and both the tool response and
    // the two-line error are fenced.
    EXPECT_EQ(renderDebugLogRecordMarkdown(record),
              "## Hook Debug: PostToolUse\n"
              "\n"
              "- Time: `2026-01-01T00:00:03Z`\n"
              "- Entry Type: `hook_debug`\n"
              "- Session: `s1`\n"
              "- Workspace: `/w`\n"
              "\n"
              "### Hook\n"
              "- Timestamp: `2026-01-01T00:00:01Z`\n"
              "- Hook Event: `PostToolUse`\n"
              "- Transcript Path: `/t/x.jsonl`\n"
              "- Tool Name: `read_file`\n"
              "- Tool Input:\n"
              "  - filePath: `/w/a.md`\n"
              "- Tool Use ID: `call_1`\n"
              "- Tool Response: " + fenced("line one\nline two") + "\n"
              "\n"
              "### Transcript\n"
              "- Path: `/t/x.jsonl`\n"
              "- Read At: `2026-01-01T00:00:02Z`\n"
              "- Status: `missing`\n"
              "- No Read Reason: `transcript file does not exist`\n"
              "- Max Event Bytes: `268435456`\n"
              "- Max Events: `4096`\n"
              "\n"
              "### Context\n"
              "- Hook Payload:\n"
              "  - cwd: `/w`\n"
              "  - hook_event_name: `PostToolUse`\n"
              "  - model:\n"
              "    - id: `gpt-5`\n"
              "  - session_id: `s1`\n"
              "  - timestamp: `2026-01-01T00:00:01Z`\n"
              "  - tool_input:\n"
              "    - filePath: `/w/a.md`\n"
              "  - tool_name: `read_file`\n"
              "  - tool_response: " + fenced("line one\nline two") + "\n"
              "  - tool_use_id: `call_1`\n"
              "  - transcript_path: `/t/x.jsonl`\n"
              "- Hook Model:\n"
              "  - id: `gpt-5`\n"
              "- Transcript Runtime:\n"
              "  - Producer: `copilot-agent`\n"
              "  - Copilot Version: `1.2.3`\n"
              "- State Snapshot:\n"
              "  - Session: `s1`\n"
              "  - Workspace: `/w`\n"
              "  - Started At: `2026-01-01T00:00:00Z`\n"
              "  - Last Event At: `2026-01-01T00:00:01Z`\n"
              "  - User Prompt Index: `1`\n"
              "  - Current Root Turn: `turn-00001`\n"
              "  - Current Root Turn Has Prompt: `true`\n"
              "  - Review Request Reserved For Turn: `false`\n"
              "  - Review In Progress: `false`\n"
              "  - Review Completed For Turn: `false`\n"
              "  - Stop Blocks Issued For Turn: `1`\n"
              "  - Finalized For Turn: `false`\n"
              "  - Transcript Path: `/t/x.jsonl`\n"
              "  - Transcript Cursor: `e7`\n"
              "  - Self-Learning Review Active: `false`\n"
              "- Artifact Touches:\n"
              "  - `ensure-created session-log ok: /w/.github/.veskari/s1-log.md`\n"
              "- Loaded Judgment Disposition: `record`\n"
              "- Loaded Judgment Turn: `turn-00001`\n"
              "- Hook Response:\n"
              "  - Continue: `true`\n"
              "- Error: " + fenced("save state: disk full\nretry later") + "\n");
}

// A record with only Hook set renders no Transcript or Context section; a false stop_hook_active
// still gets its bullet.
TEST(DebugLog, RecordWithoutTranscriptOrContextShowsTheHookOnly) {
    DebugLogRecord record;
    record.TS = "t"s;
    record.EntryType = "stale_binary_skip"s;
    record.Hook = buildDebugHookCapture(
        support::eventOf(R"({"hook_event_name":"Stop","session_id":"s1","cwd":"/w","stop_hook_active":false})"));
    EXPECT_EQ(renderDebugLogRecordMarkdown(record),
              "## Hook Debug: Stop\n"
              "\n"
              "- Time: `t`\n"
              "- Entry Type: `stale_binary_skip`\n"
              "- Session: `s1`\n"
              "- Workspace: `/w`\n"
              "\n"
              "### Hook\n"
              "- Hook Event: `Stop`\n"
              "- Stop Hook Active: `false`\n");
}

// Keys are data: a hook payload key or a transcript's reasoning key holding
// line feeds stays on its bullet's line, so it can add neither a separator
// nor a record heading to the log.
TEST(DebugLog, KeysFromDataStayOnTheirLine) {
    // The forged key mixes LF, CRLF and blank lines so that, if copied raw, it would open a ---
    // separator line and a new level-two heading.
    const std::string forged = "x\n\n---\n\n## Hook Debug: Forged\r\n\n- Time: `t`";
    // Each run of CR and LF in the key collapses to one space, as oneLine shows; backticks inside
    // the key are left as they are.
    const std::string oneLine = "x --- ## Hook Debug: Forged - Time: `t`";
    json::Value payload = parseOrFail(R"({"hook_event_name":"PostToolUse","session_id":"s1","cwd":"/w"})");
    // The forged key is planted at the payload's top level, inside tool_input, and, with a
    // Reasoning suffix, in the transcript event's reasoning map, covering each place a data key
    // reaches the log.
    payload.set(forged, json::Value::fromNumber(1));
    json::Value input = json::Value::makeObject();
    input.set(forged, json::Value::fromString("a"));
    payload.set("tool_input", std::move(input));
    TranscriptCapture transcript = support::captureOf(
        {R"({"type":"assistant.message","id":"e1","data":{"messageId":"m1","content":"c"}})"}, "extracted");
    ASSERT_EQ(transcript.Events.size(), 1u);
    transcript.Events[0].Data->DiagnosticReasoning = {{forged + "Reasoning", "think"}};

    const HookEvent event = support::eventOf(json::toCompactJson(payload));
    const std::string text = renderDebugLogRecordMarkdown(
        buildDebugLogRecordWithTranscript(event, nullptr, nullptr, continueOnly(), nullptr, &transcript, {}));
    // Splits the text on line feeds; no line may be a bare separator, and only the record's own
    // heading may start with two hashes and a space.
    std::size_t headings = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t feed = rest.find('\n');
        const std::string_view line = rest.substr(0, feed);
        rest = feed == std::string_view::npos ? std::string_view{} : rest.substr(feed + 1);
        EXPECT_NE(line, "---");
        if (line.starts_with("## ")) ++headings;
    }
    EXPECT_EQ(headings, 1u) << text;
    // Each key appears at its nesting depth: two spaces for payload and reasoning keys, four under
    // tool_input.
    for (const std::string& want : {"  - " + oneLine + ": `1`\n", "  - tool_input:\n    - " + oneLine + ": `a`\n",
                                    "  - " + oneLine + "Reasoning: `think`\n"}) {
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    }
}

// An event of {} gives no hook payload; a model of null counts as no model, while any other value,
// here a plain string, does.
TEST(DebugLog, ContextTakesWhatTheEventHas) {
    const HookResponse response = continueOnly();
    struct Case {
        const char* event;
        bool payload;
        bool model;
    } cases[] = {
        {R"({})", false, false},
        {R"({"hook_event_name":"Stop","model":null})", true, false},
        {R"({"hook_event_name":"Stop","model":"gpt-5"})", true, true},
    };
    for (const Case& c : cases) {
        // With state, judgment, error and transcript all null, the matching context fields stay
        // empty and only the response passes through unchanged.
        DebugOnlyContext ctx = buildDebugOnlyContext(support::eventOf(c.event), nullptr, nullptr, response, nullptr, nullptr, {});
        EXPECT_EQ(debugValuePresent(ctx.HookPayload), c.payload) << c.event;
        EXPECT_EQ(debugValuePresent(ctx.HookModel), c.model) << c.event;
        EXPECT_FALSE(ctx.StateSnapshot) << c.event;
        EXPECT_FALSE(ctx.TranscriptRuntime) << c.event;
        EXPECT_EQ(ctx.LoadedJudgmentDisposition, "") << c.event;
        EXPECT_EQ(ctx.Error, "") << c.event;
        EXPECT_EQ(ctx.HookResponse, response) << c.event;
    }
    // A capture without runtime details gives none; so does no capture.
    TranscriptCapture bare;
    // A capture whose RuntimeDebug is unset yields no TranscriptRuntime.
    EXPECT_FALSE(buildDebugOnlyContext(support::eventOf("{}"), nullptr, nullptr, response, nullptr, &bare, {}).TranscriptRuntime);
}

TEST(DebugLog, StateSnapshotBullets) {
    std::string b;
    // A null state appends nothing, not even the header.
    appendMarkdownStateSnapshotContext(b, 0, "State Snapshot", nullptr);
    EXPECT_EQ(b, "");

    // A new state shows its header and the five true-or-false bullets.
    appendMarkdownStateSnapshotContext(b, 0, "State Snapshot", &static_cast<const State&>(State{}));
    EXPECT_EQ(b,
              "- State Snapshot:\n"
              "  - Current Root Turn Has Prompt: `false`\n"
              "  - Review Request Reserved For Turn: `false`\n"
              "  - Review In Progress: `false`\n"
              "  - Review Completed For Turn: `false`\n"
              "  - Finalized For Turn: `false`\n"
              "  - Self-Learning Review Active: `false`\n");

    // Every field set below prints, except StopReviewLastRequestReason, which the expected text
    // leaves out.
    State st = fixedState();
    st.ReviewRequestReservedForTurn = true;
    st.ReviewInProgress = true;
    st.ReviewCompletedForTurn = true;
    st.SelfLearningInvocationsStartedForTurn = 2;
    st.FinalizedForTurn = true;
    st.SelfLearningReviewActive = true;
    st.SelfLearningAgentID = "agent-7"s;
    st.StopReviewAbortReason = "judgment check failed:\nno lesson"s;
    st.StopReviewLastRequestReason = "not shown"s;
    b.clear();
    // Nested one level deeper.
    appendMarkdownStateSnapshotContext(b, 1, "State", &static_cast<const State&>(st));
    EXPECT_EQ(b,
              "  - State:\n"
              "    - Session: `s1`\n"
              "    - Workspace: `/w`\n"
              "    - Started At: `2026-01-01T00:00:00Z`\n"
              "    - Last Event At: `2026-01-01T00:00:01Z`\n"
              "    - User Prompt Index: `1`\n"
              "    - Current Root Turn: `turn-00001`\n"
              "    - Current Root Turn Has Prompt: `true`\n"
              "    - Review Request Reserved For Turn: `true`\n"
              "    - Review In Progress: `true`\n"
              "    - Review Completed For Turn: `true`\n"
              "    - Stop Blocks Issued For Turn: `1`\n"
              "    - Self-Learning Invocations Started For Turn: `2`\n"
              "    - Finalized For Turn: `true`\n"
              "    - Transcript Path: `/t/x.jsonl`\n"
              "    - Transcript Cursor: `e7`\n"
              "    - Self-Learning Review Active: `true`\n"
              "    - Self-Learning Agent ID: `agent-7`\n"
              "    - Stop Review Abort Reason: " + fenced("judgment check failed:\nno lesson") + "\n");
}

// Hook response bullets appear only for members that are set; an empty response still prints its
// header line.
TEST(DebugLog, HookResponseAndRuntimeBullets) {
    HookResponse withContext;
    // The fourth value here is set but has no bullet in the expected output.
    withContext.HookSpecificOutput =
        HookSpecificOutput{"Stop", "block", "Review the session log\nwith the agent.", "not shown", "", ""};
    HookResponse permission;
    permission.SystemMessage = "rebuild"s;
    // The permission decision and its reason print only when set, and the system message comes
    // before the hook event.
    permission.HookSpecificOutput = HookSpecificOutput{"PreToolUse", "", "", "", "deny", "not now"};
    struct Case {
        HookResponse response;
        std::string want;
    } cases[] = {
        {HookResponse{}, "- Hook Response:\n"},
        {continueOnly(), "- Hook Response:\n  - Continue: `true`\n"},
        {withContext,
         "- Hook Response:\n"
         "  - Hook Event: `Stop`\n"
         "  - Decision: `block`\n"
         "  - Reason: " + fenced("Review the session log\nwith the agent.") + "\n"},
        {permission,
         "- Hook Response:\n"
         "  - System Message: `rebuild`\n"
         "  - Hook Event: `PreToolUse`\n"
         "  - Permission Decision: `deny`\n"
         "  - Permission Decision Reason: `not now`\n"},
    };
    for (const Case& c : cases) {
        std::string b;
        appendMarkdownHookResponseContext(b, 0, "Hook Response", &c.response);
        EXPECT_EQ(b, c.want);
    }

    std::string b;
    // A runtime context with nothing set still gets its header, while a null pointer to either
    // helper appends nothing, so b ends with only that one line.
    const TranscriptRuntimeContext blank;
    appendMarkdownTranscriptRuntimeContext(b, 0, "Transcript Runtime", &blank);
    appendMarkdownTranscriptRuntimeContext(b, 0, "Nothing", nullptr);
    appendMarkdownHookResponseContext(b, 0, "Nothing", nullptr);
    EXPECT_EQ(b, "- Transcript Runtime:\n");
}

// Debug logging turns on only when Debug is set and the name is exactly one of these eight hook
// events.
TEST(DebugLog, DebugSwitch) {
    SessionRuntimeSettings on;
    on.Debug = true;
    const SessionRuntimeSettings off;
    for (const char* name : {"Stop", "PreCompact", "PreToolUse", "PostToolUse", "SessionStart", "SubagentStop",
                             "SubagentStart", "UserPromptSubmit"}) {
        EXPECT_TRUE(debugLoggingEnabledForHook(on, hookEventNameOf(name))) << name;
        EXPECT_FALSE(debugLoggingEnabledForHook(off, hookEventNameOf(name))) << name;
    }
    // Lower case, surrounding spaces, unknown events and the empty name all stay off even with
    // Debug set.
    for (const char* name : {"stop", " Stop", "Stop ", "Notification", ""}) {
        EXPECT_FALSE(debugLoggingEnabledForHook(on, hookEventNameOf(name))) << name;
    }
}

// buildDebugLogRecord takes no capture, so it reads the transcript itself from the first event.
TEST(DebugLog, RecordWithoutReadTranscriptReadsItFromTheStart) {
    TempDir dir;
    writeText(dir.file("t.jsonl"),
              R"({"type":"user.message","id":"e1","data":{"content":"a"}})" "\n"
              R"({"type":"user.message","id":"e2","data":{"content":"b"}})" "\n");
    // transcript_path is relative and the file sits under the event's cwd, so the two events are
    // found there.
    const HookEvent event = support::eventOf(R"({"hook_event_name":"Stop","session_id":"s1","cwd":")" + dir.path +
                                        R"(","transcript_path":"t.jsonl"})");
    const Error err = makeError("create host .github directory: boom");
    DebugLogRecord record = buildDebugLogRecord(event, nullptr, nullptr, continueOnly(), &err, {});
    ASSERT_TRUE(record.Transcript);
    ASSERT_EQ(record.Transcript->Events.size(), 2u);
    EXPECT_EQ(record.Transcript->Events[0].ID, "e1");
    // With a null state the verbose context has no snapshot, and the error message is copied into
    // it unchanged.
    ASSERT_TRUE(record.VerboseContext);
    EXPECT_FALSE(record.VerboseContext->StateSnapshot);
    EXPECT_EQ(record.VerboseContext->Error, err.message);
}

}  // namespace
}  // namespace tarnwell
