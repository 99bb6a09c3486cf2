// A turn run through the built program up to its Stop: the Stop is blocked
// once for the review, leaving the review request and the turn's handoff.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "json/writer.h"
#include "records/session_log.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/state.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using testing::readText;
using testing::RunResult;
using testing::TempDir;
using testing::writeText;

constexpr const char* kContinue = R"({"continue":true})";

struct session {
    TempDir dir;
    std::string ws = dir.file("ws");
    std::string transcript = dir.file("host/transcript.jsonl");
    std::string root = canonicalVeskariRootPath(ws);
    std::vector<std::string> lines;

    session() {
        std::istringstream in(readText(std::string(TARNWELL_FIXTURES) + "/review_session.jsonl"));
        for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    }

    // The host has written the first `written` transcript lines when the event comes.
    RunResult send(std::size_t written, const std::string& fields, const std::vector<std::string>& env = {}) {
        std::string text;
        for (std::size_t i = 0; i < written && i < lines.size(); ++i) text += lines[i];
        writeText(transcript, text);
        std::string event = "{" + fields + R"(,"session_id":"s1","cwd":)";
        json::appendQuoted(event, ws);
        event += R"(,"transcript_path":)";
        json::appendQuoted(event, transcript);
        event += "}";
        return testing::runProgram(TARNWELL_BINARY, event, env);
    }

    std::size_t handoffs() const { return countSessionEventBlocks(readText(sessionLogPathForTurn(root, "s1"))); }
    state saved() const { return parseState(readText(statePath(root, "s1"))).value(); }
};

TEST(StopReview, AReviewableTurnIsBlockedOnceForReview) {
    session s;
    ASSERT_EQ(s.send(1, R"("hook_event_name":"SessionStart","timestamp":"2026-06-02T08:00:00Z")").out, kContinue);
    // Review every eligible turn, so the first prompt's Stop is due.
    sessionRuntimeSettings settings;
    settings.ReviewFrequency = 1;
    writeText(sessionSettingsPath(s.root), marshalSettingsWithHelp(settings));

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
    EXPECT_EQ(stop.out,
              R"({"hookSpecificOutput":{"hookEventName":"Stop","decision":"block","reason":"Review session log )"
              R"(.github/.veskari/s1-log.md with Veskari Self Learning Agent using model \"Raptor mini (Preview) )"
              R"((copilot)\" before completing this response then continue. The session log contains new events. )"
              R"(Do not skip this as a duplicate."}})");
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

    state reserved = s.saved();
    EXPECT_EQ(reserved.StopBlocksIssuedForTurn, 1);
    EXPECT_TRUE(reserved.ReviewRequestReservedForTurn);
    EXPECT_TRUE(reserved.ReviewInProgress);
    EXPECT_EQ(reserved.ReviewsSpentThisSession, 1);
    EXPECT_EQ(reserved.StopReviewLastRequestedAt, "2026-06-02T08:00:13Z");

    // The host's next Stop of the turn is let through: no second block and
    // no second handoff.
    RunResult again = s.send(6, R"("hook_event_name":"Stop","stop_hook_active":true)");
    EXPECT_EQ(again.out, kContinue);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(s.handoffs(), 1u);
    EXPECT_EQ(s.saved().StopBlocksIssuedForTurn, 1);

    // The next prompt clears the request of the turn before.
    EXPECT_EQ(s.send(6, R"("hook_event_name":"UserPromptSubmit","prompt":"next")").out, kContinue);
    EXPECT_FALSE(testing::exists(request));
}

TEST(StopReview, TheReviewAgentIsToldWhereItsRequestIs) {
    session s;
    RunResult start = s.send(0, R"("hook_event_name":"SubagentStart","agent_id":"a1","agent_type":" veskari self learning agent ")");
    EXPECT_EQ(start.out,
              R"({"continue":true,"hookSpecificOutput":{"hookEventName":"SubagentStart","additionalContext":")"
              R"(Veskari helper context:\n- Read exactly this helper-owned review request first: )"
              R"(.github/.veskari/s1-review-request.json\n- Then read the session log path recorded in that file )"
              R"(and .github/copilot-instructions.md\n- Do not substitute a different review target."}})");
    EXPECT_EQ(start.err, "");
    EXPECT_TRUE(s.saved().SelfLearningReviewActive);

    // Another agent's start gets nothing extra.
    EXPECT_EQ(s.send(0, R"("hook_event_name":"SubagentStart","agent_id":"a2","agent_type":"Test Runner")").out,
              kContinue);
}

TEST(StopReview, SmokeModeOnlyRecordsTheHandoff) {
    session s;
    s.send(2, R"("hook_event_name":"UserPromptSubmit","prompt":"Rename parseInt")");
    for (int i = 1; i <= 2; ++i) {
        RunResult stop = s.send(6, R"("hook_event_name":"Stop")", {"VESKARI_LOGGING_ONLY_SMOKE= YES "});
        EXPECT_EQ(stop.out, kContinue);
        EXPECT_EQ(stop.err, "");
        EXPECT_EQ(s.handoffs(), static_cast<std::size_t>(i));
    }
    EXPECT_FALSE(testing::exists(selfLearningReviewRequestPath(s.root, "s1")));
    state st = s.saved();
    EXPECT_EQ(st.StopBlocksIssuedForTurn, 0);
    EXPECT_EQ(st.ReviewsSpentThisSession, 0);
    EXPECT_FALSE(st.FinalizedForTurn);
}

TEST(StopReview, ARequestThatCannotBeClearedStopsThePrompt) {
    session s;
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
