// Turns run through the built program: the Stop is blocked once for the
// review, leaving the review request and the turn's handoff; the review
// agent's answer is captured and the next Stop closes the review out.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <vector>

#include "model/state.h"
#include "markdown/reader.h"
#include "markdown/writer.h"
#include "logs/session_log.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/state_file.h"
#include "support/responses.h"
#include "support/review_answer.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::kContinue;
using support::kReviewAgentContext;
using support::kReviewBlock;
using support::readText;
using support::RunResult;
using support::TempDir;
using support::writeText;

struct Session {
    TempDir dir;
    std::string ws = dir.file("ws");
    std::string transcript = dir.file("host/transcript.jsonl");
    std::string root = canonicalVeskariRootPath(ws);
    std::vector<std::string> lines = support::linesOf(std::string(TARNWELL_FIXTURES) + "/review_session.jsonl");

    // The host has written the first `written` transcript lines when the event comes.
    RunResult send(std::size_t written, const std::string& fields, const std::vector<std::string>& env = {}) {
        std::string text;
        for (std::size_t i = 0; i < written && i < lines.size(); ++i) text += lines[i];
        writeText(transcript, text);
        return support::runProgram(TARNWELL_BINARY, support::sessionEventJson(fields, ws, transcript), env);
    }

    // The session starts; every eligible turn is reviewed, so the first
    // prompt's Stop is due.
    void startReviewingEveryTurn() {
        ASSERT_EQ(send(1, R"("hook_event_name":"SessionStart","timestamp":"2026-06-02T08:00:00Z")").out, kContinue);
        SessionRuntimeSettings settings;
        settings.ReviewFrequency = 1;
        writeText(sessionSettingsPath(root), marshalSettingsWithHelp(settings));
    }

    std::size_t handoffs() const { return countSessionEventBlocks(readText(sessionLogPathForTurn(root, "s1"))); }
    std::string audit() const { return readText(auditLogPathForTurn(root, "s1")); }
    std::size_t auditRecords() const { return splitMarkdownBlockViews(audit(), kAuditJudgmentHeading).size(); }
    State saved() const { return parseState(readText(statePath(root, "s1"))).value(); }
};

TEST(StopReview, AReviewableTurnIsBlockedOnceForReview) {
    Session s;
    s.startReviewingEveryTurn();

    const std::string grep = R"("tool_name":"grep_search","tool_use_id":"call_1","tool_input":{"query":"parseInt"})";
    for (auto [written, fields] : std::vector<std::pair<std::size_t, std::string>>{
             {2, R"("hook_event_name":"UserPromptSubmit","prompt":"Rename parseInt to parseInteger in src/parser.cpp")"},
             {3, R"("hook_event_name":"PreToolUse",)" + grep},
             {5, R"("hook_event_name":"PostToolUse",)" + grep + R"(,"tool_response":"src/parser.cpp:3")"},
         }) {
        RunResult r = s.send(written, fields);
        EXPECT_EQ(r.out, kContinue) << fields;
        EXPECT_EQ(r.err, "") << fields;
    }

    RunResult stop = s.send(6, R"("hook_event_name":"Stop","stop_hook_active":false,"timestamp":"2026-06-02T08:00:13Z")");
    EXPECT_EQ(stop.out, kReviewBlock);
    EXPECT_EQ(stop.err, "");

    const std::string request = selfLearningReviewRequestPath(s.root, "s1");
    EXPECT_EQ(readText(request),
              "{\n"
              "  \"session_id\": \"s1\",\n"
              "  \"root_turn_id\": \"turn-00001\",\n"
              "  \"agent_type\": \"Veskari Self Learning Agent\",\n"
              "  \"session_log_path\": \".github/.veskari/s1-log.md\",\n"
              "  \"copilot_instructions_path\": \".github/copilot-instructions.md\",\n"
              "  \"requested_at\": \"2026-06-02T08:00:13Z\"\n"
              "}\n");
    struct stat info {};
    ASSERT_EQ(::stat(request.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    const std::string log = readText(sessionLogPathForTurn(s.root, "s1"));
    EXPECT_EQ(s.handoffs(), 1u);
    EXPECT_EQ(log.rfind("## Session Event: Stop Review Handoff (turn-00001)\n", 0), 0u) << log;
    EXPECT_NE(log.find("Rename parseInt to parseInteger in src/parser.cpp"), std::string::npos) << log;
    EXPECT_NE(log.find("Renamed parseInt to parseInteger; it had one caller."), std::string::npos) << log;
    EXPECT_NE(log.find("grep_search"), std::string::npos) << log;

    State reserved = s.saved();
    EXPECT_EQ(reserved.StopBlocksIssuedForTurn, 1);
    EXPECT_TRUE(reserved.ReviewRequestReservedForTurn);
    EXPECT_TRUE(reserved.ReviewInProgress);
    EXPECT_EQ(reserved.ReviewsSpentThisSession, 1);
    EXPECT_EQ(reserved.StopReviewLastRequestedAt, "2026-06-02T08:00:13Z");

    // The host's next Stop of the turn is let through and closes the review
    // out: the agent never launched it, so the audit log says so, the turn
    // stays open and the user sees why. No second block, no second handoff.
    RunResult again = s.send(6, R"("hook_event_name":"Stop","stop_hook_active":true)");
    EXPECT_EQ(again.out, kContinue);
    EXPECT_EQ(again.err, "Veskari session logger [Stop] session=s1 warning: closeout aborted: self-learning review "
                         "was reserved but the agent did not invoke it\n");
    EXPECT_EQ(s.handoffs(), 1u);
    EXPECT_EQ(s.saved().StopBlocksIssuedForTurn, 1);
    EXPECT_FALSE(s.saved().FinalizedForTurn);
    EXPECT_EQ(s.auditRecords(), 1u);
    EXPECT_NE(s.audit().find("- Closeout Status: `not-started`"), std::string::npos) << s.audit();

    // A duplicate Stop after that closeout is dropped: nothing is pending,
    // the turn's one block is spent.
    RunResult third = s.send(6, R"("hook_event_name":"Stop","stop_hook_active":false)");
    EXPECT_EQ(third.out, kContinue);
    EXPECT_EQ(third.err, "");
    EXPECT_EQ(s.auditRecords(), 1u);
    EXPECT_EQ(s.handoffs(), 1u);
    EXPECT_EQ(s.saved().StopReviewAbortReason,
              "review already requested for this turn \u2014 duplicate Stop dropped (stop_blocks_issued=1, max=1)");

    // The next prompt clears the request of the turn before.
    EXPECT_EQ(s.send(6, R"("hook_event_name":"UserPromptSubmit","prompt":"next")").out, kContinue);
    EXPECT_FALSE(support::exists(request));
}

// One whole session, as the host sends it: the turn's Stop is blocked, the
// review agent runs and answers through the launch call, and the Stop after
// it records the accepted judgment and empties the session log, whose
// evidence the selected lesson now stands for.
TEST(StopReview, TheReviewLoopEndToEnd) {
    Session s;
    s.startReviewingEveryTurn();
    const std::string log = sessionLogPathForTurn(s.root, "s1");
    const std::string audit = auditLogPathForTurn(s.root, "s1");

    const std::string grep = R"("tool_name":"grep_search","tool_use_id":"call_1","tool_input":{"query":"parseInt"})";
    const std::string agent = R"("agent_id":"rev-1","agent_type":"Veskari Self Learning Agent")";
    std::string launch = R"("tool_name":"runSubagent","tool_use_id":"call_review","tool_input":{"agentName":)"
                         R"("Veskari Self Learning Agent","prompt":"Review the session log named in the review request."})";
    const std::string answer = support::jsonQuoted(support::lessonSelectingReviewAnswer(log, audit));
    struct Step {
        std::size_t written;  // transcript lines the host has written by then
        std::string fields;
        std::string out;
    } steps[] = {
        {2, R"("hook_event_name":"UserPromptSubmit","prompt":"Rename parseInt to parseInteger in src/parser.cpp")",
         kContinue},
        {3, R"("hook_event_name":"PreToolUse",)" + grep, kContinue},
        {5, R"("hook_event_name":"PostToolUse",)" + grep + R"(,"tool_response":"src/parser.cpp:3")", kContinue},
        {6, R"("hook_event_name":"Stop","stop_hook_active":false,"timestamp":"2026-06-02T08:00:13Z")", kReviewBlock},
        {7, R"("hook_event_name":"PreToolUse",)" + launch, kContinue},
        {8, R"("hook_event_name":"SubagentStart",)" + agent, kReviewAgentContext},
        {8, R"("hook_event_name":"SubagentStop","stop_hook_active":false,)" + agent, kContinue},
        {9, R"("hook_event_name":"PostToolUse",)" + launch + R"(,"tool_response":)" + answer, kContinue},
        {10, R"("hook_event_name":"Stop","stop_hook_active":true,"timestamp":"2026-06-02T08:00:43Z")", kContinue},
    };
    std::string logBeforeCloseout;
    for (const Step& step : steps) {
        if (step.written == 10) logBeforeCloseout = readText(log);
        RunResult r = s.send(step.written, step.fields);
        EXPECT_EQ(r.out, step.out) << step.fields;
        EXPECT_EQ(r.err, "") << step.fields;
    }

    // The review's own events stayed out of the evidence: the log the review
    // read holds the one handoff of the turn.
    EXPECT_EQ(countSessionEventBlocks(logBeforeCloseout), 1u);
    EXPECT_EQ(readText(log), "") << "emptied once the lesson was accepted";

    const std::string auditText = s.audit();
    EXPECT_EQ(s.auditRecords(), 1u) << auditText;
    for (const std::string& line : {
             "- Entry Type: `audit_judgment`\n- Session: `s1`\n- Session Log: `" + log +
                 "`\n- Closeout Status: `accepted`\n- Expected Turn: `turn-00001`\n- Observed Turn: `turn-00001`\n",
             "### Reviewed Session Log Slice\n- Scope: `full-current-session-log`\n- Session Log: `" + log +
                 "`\n- First Sequence: `1`\n- Last Sequence: `1`\n- First Transcript Event ID: `r06`\n"
                 "- Last Transcript Event ID: `r06`\n",
             std::string("#### Potential Lesson 1\n- Lesson: `Search for every caller before renaming a function.`\n"
                         "- Target Asset: `.github/copilot-instructions.md`\n- Decision: `selected`\n"),
             std::string("- Route: `update-copilot-instructions`\n"),
         }) {
        EXPECT_NE(auditText.find(line), std::string::npos) << line << "\n---\n" << auditText;
    }
    EXPECT_EQ(auditText.find("Closeout Reason"), std::string::npos) << auditText;

    State st = s.saved();
    EXPECT_TRUE(st.FinalizedForTurn);
    EXPECT_TRUE(st.ReviewCompletedForTurn);
    EXPECT_FALSE(st.ReviewRequestReservedForTurn);
    EXPECT_FALSE(st.ReviewInProgress);
    EXPECT_FALSE(st.PendingSemanticJudgment);
    EXPECT_EQ(st.StopReviewAbortReason, "");
    EXPECT_EQ(st.SelfLearningInvocationsStartedForTurn, 1);

    // The turn is done: a later Stop of it is let through untouched.
    EXPECT_EQ(s.send(10, R"("hook_event_name":"Stop","stop_hook_active":false)").out, kContinue);
    EXPECT_EQ(s.auditRecords(), 1u);
}

// The review agent's end may never arrive (the user cancelled the review,
// or an overlapping event saved over its end). The root agent waits for its
// subagents, so the root's Stop ends the review all the same: the review's
// own prompt stays out while it runs, the user's next prompt opens a turn
// and that turn is reviewed again.
TEST(StopReview, AReviewWhoseEndNeverArrivesEndsWithTheRootStop) {
    Session s;
    s.startReviewingEveryTurn();
    s.lines.push_back(R"({"type":"user.message","id":"r11","timestamp":"2026-06-02T08:01:00.000Z","parentId":"r10",)"
                      R"("data":{"content":"Rename parseFloat to parseDecimal as well"}})" "\n");
    s.lines.push_back(R"({"type":"assistant.message","id":"r12","timestamp":"2026-06-02T08:01:09.000Z",)"
                      R"("parentId":"r11","data":{"messageId":"m5","content":"Renamed parseFloat; no callers."}})" "\n");
    const std::string log = sessionLogPathForTurn(s.root, "s1");
    const std::string agent = R"("agent_id":"rev-1","agent_type":"Veskari Self Learning Agent")";
    const std::string launch = R"("tool_name":"runSubagent","tool_use_id":"call_review","tool_input":{"agentName":)"
                               R"("Veskari Self Learning Agent","prompt":"Review the session log."})";
    const std::string answer =
        support::jsonQuoted(support::lessonSelectingReviewAnswer(log, auditLogPathForTurn(s.root, "s1")));
    struct Step {
        std::size_t written;
        std::string fields;
        std::string out;
        std::string turn;  // the current root turn after the event
    } steps[] = {
        {2, R"("hook_event_name":"UserPromptSubmit","prompt":"Rename parseInt to parseInteger in src/parser.cpp")",
         kContinue, "turn-00001"},
        {6, R"("hook_event_name":"Stop","stop_hook_active":false)", kReviewBlock, "turn-00001"},
        {7, R"("hook_event_name":"PreToolUse",)" + launch, kContinue, "turn-00001"},
        {8, R"("hook_event_name":"SubagentStart",)" + agent, kReviewAgentContext, "turn-00001"},
        // The review's own prompt, without agent id, while it runs.
        {8, R"("hook_event_name":"UserPromptSubmit","prompt":"Review the session log.")", kContinue, "turn-00001"},
        // No SubagentStop: the review's answer is not taken while it seems to run.
        {9, R"("hook_event_name":"PostToolUse",)" + launch + R"(,"tool_response":)" + answer, kContinue,
         "turn-00001"},
        {10, R"("hook_event_name":"Stop","stop_hook_active":true)", kContinue, "turn-00001"},
        {11, R"("hook_event_name":"UserPromptSubmit","prompt":"Rename parseFloat to parseDecimal as well")",
         kContinue, "turn-00002"},
        {12, R"("hook_event_name":"Stop","stop_hook_active":false)", kReviewBlock, "turn-00002"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.fields);
        RunResult r = s.send(step.written, step.fields);
        EXPECT_EQ(r.out, step.out);
        EXPECT_EQ(s.saved().CurrentRootTurnID, step.turn);
        if (step.written == 10) {
            EXPECT_EQ(r.err, "Veskari session logger [Stop] session=s1 warning: closeout aborted: no helper-owned "
                             "semantic judgment payload was available\n");
            EXPECT_FALSE(s.saved().SelfLearningReviewActive);
        } else {
            EXPECT_EQ(r.err, "");
        }
    }

    // The new turn started with no trace of the lost review and was handed
    // off and reserved like any other.
    State st = s.saved();
    EXPECT_EQ(st.SelfLearningAgentID, "");
    EXPECT_EQ(st.SelfLearningReviewStartedAt, "");
    EXPECT_EQ(st.SelfLearningInvocationsStartedForTurn, 0);
    EXPECT_TRUE(st.ReviewRequestReservedForTurn);
    EXPECT_EQ(st.ReviewsSpentThisSession, 2);
    EXPECT_EQ(s.auditRecords(), 1u);
    EXPECT_NE(readText(log).find("Renamed parseFloat; no callers."), std::string::npos) << readText(log);
}

TEST(StopReview, TheReviewAgentIsToldWhereItsRequestIs) {
    Session s;
    RunResult start = s.send(0, R"("hook_event_name":"SubagentStart","agent_id":"a1","agent_type":" veskari self learning agent ")");
    EXPECT_EQ(start.out, kReviewAgentContext);
    EXPECT_EQ(start.err, "");
    EXPECT_TRUE(s.saved().SelfLearningReviewActive);

    // Another agent's start gets nothing extra.
    EXPECT_EQ(s.send(0, R"("hook_event_name":"SubagentStart","agent_id":"a2","agent_type":"Test Runner")").out,
              kContinue);
}

TEST(StopReview, SmokeModeOnlyRecordsTheHandoff) {
    Session s;
    s.send(2, R"("hook_event_name":"UserPromptSubmit","prompt":"Rename parseInt")");
    for (int i = 1; i <= 2; ++i) {
        RunResult stop = s.send(6, R"("hook_event_name":"Stop")", {"VESKARI_LOGGING_ONLY_SMOKE= YES "});
        EXPECT_EQ(stop.out, kContinue);
        EXPECT_EQ(stop.err, "");
        EXPECT_EQ(s.handoffs(), static_cast<std::size_t>(i));
    }
    EXPECT_FALSE(support::exists(selfLearningReviewRequestPath(s.root, "s1")));
    State st = s.saved();
    EXPECT_EQ(st.StopBlocksIssuedForTurn, 0);
    EXPECT_EQ(st.ReviewsSpentThisSession, 0);
    EXPECT_FALSE(st.FinalizedForTurn);
}

TEST(StopReview, ARequestThatCannotBeClearedStopsThePrompt) {
    Session s;
    s.send(1, R"("hook_event_name":"SessionStart","timestamp":"t1")");
    writeText(selfLearningReviewRequestPath(s.root, "s1") + "/entry", "");
    RunResult r = s.send(2, R"("hook_event_name":"UserPromptSubmit","prompt":"p","timestamp":"t2")");
    EXPECT_EQ(r.out, kContinue);
    EXPECT_EQ(r.err.rfind("Veskari session logger [UserPromptSubmit] session=s1 warning: remove review request: ", 0),
              0u)
        << r.err;
    EXPECT_EQ(s.saved().LastEventAt, "t1") << "the state is not saved";
}

}  // namespace
}  // namespace tarnwell
