// The state file's exact bytes for a state with every field set, kept in a
// fixture: any change to a key, its order, an omission rule or a value's
// form shows up here as a byte difference.
#include <gtest/gtest.h>

#include <string>

#include "store/state_file.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

const std::string kGoldenPath = std::string(TARNWELL_FIXTURES) + "/state_golden.json";

lessonEvaluationScores fullScores() {
    lessonEvaluationScores s;
    s.SelectedFamily = "edge-survival";
    s.SelectedSystem = "three-axis";
    s.Verdict = "keep";
    s.HardFail = true;
    s.EdgeScore = 7;
    s.SurvivalScore = -2;
    s.EvolutionScore = 0;  // present: written although 0
    s.DecisiveMove = "named the failing command";
    s.MostSeriousWeakness = "one example only";
    s.Evidence = {"tool c1 failed", "user asked twice"};
    s.BriefRationale = "short and specific";
    s.ScoreEntries = {{"clarity", 3, 60}, {"reach", std::nullopt, 100}, {"", 0, std::nullopt}};
    return s;
}

state goldenState() {
    state st;
    st.SessionID = "session <1> & \"quoted\"";
    st.CWD = "/work/r\xC3\xA9po";
    st.StartedAt = "2026-05-15T03:25:56Z";
    st.LastEventAt = "2026-05-15T03:25:57.123456789Z";
    st.MidSessionJoin = true;

    sessionTurnEvidence ev;
    ev.UserRequest = "fix the\nbug \xE2\x80\xA8 now";
    ev.RobotLogic = {"first thought", "second thought"};
    ev.RobotLogicTrace = {"first thought", "trace only"};
    ev.AssistantVisibleOutput = "done\ttabbed";
    ev.AssistantVisibleOutputHistory = {"working", "done\ttabbed"};
    ev.ToolRecords = {{"c1", "read_file", R"({"path":"a"})", "ok", "success"}, {"", "", "", "", ""}};
    ev.ToolActivityTimeline = {{"c1", "read_file", R"({"path":"a"})", "", "incomplete"},
                               {"c1", "read_file", "", "ok", "success"}};
    ev.DurableWritesOrChangedFiles = {"src/a.cpp", "src/b.cpp"};
    ev.UsefulReferences = {"README.md", "docs/x.md"};
    ev.SubagentActivity = {{"a1", "Explore", "start"}, {"a1", "Explore", "stop"}};
    ev.LoopWarnings = {"Stop reported stop_hook_active=true"};
    ev.EvidenceGaps = {"gap one", "gap two"};
    ev.TranscriptStatus = "extracted_with_oversized_events";
    ev.TranscriptNoReadReason = "transcript exceeded configured event render limit";
    ev.LastTranscriptEventID = "e9";
    ev.Model = "model-x";
    st.TurnEvidence = ev;

    judgment j;
    j.SessionID = "s1";
    j.RootTurnID = "turn-00003";
    j.Disposition = "record";
    j.Summary = "summary";
    j.PlainLanguageReason = "because";
    j.RawPayload = "## Veskari Audit Judgment\n- disposition: record\n";
    j.SemanticEvaluation = judgmentSemanticEvaluation{"intent", "result", {{"", "no label"}, {"label", "evidence"}}};
    reviewedEvidenceScope scope;
    scope.Scope = "full-current-session-log";
    scope.SessionLogPath = "/w/.github/.veskari/s1-log.md";
    scope.IncludesEventHistory = true;
    scope.IncludesPriorSameSessionJudgments = true;
    scope.DirectLogReadPolicy = "session-log-only";
    scope.DirectLogPathsRead = {"/w/.github/.veskari/s1-log.md", "/w/.github/.veskari/s1-audit.md"};
    scope.UserFacingLogReadPrompted = false;  // always written
    scope.SemanticReviewMode = "semantic";
    scope.ToolBasedReviewUsed = true;
    scope.SelfLearningExecutionLogged = false;  // always written
    scope.SelfLearningEvidencePolicy = "exclude-self";
    scope.UnavoidablePostBoundaryEvidenceExcluded = true;
    scope.SelfLearningEvidenceSummary = "none seen";
    j.ReviewedEvidenceScope = scope;
    lessonEvaluationScores falseAndZero;
    falseAndZero.HardFail = false;
    falseAndZero.EdgeScore = 0;
    j.PotentialLessons = {
        {"lesson one", "older lesson", ".github/copilot-instructions.md", "selected", fullScores()},
        {"lesson two", "", "", "potential", falseAndZero},
        {"lesson three", "", "", "declined", lessonEvaluationScores{}},  // present and empty: written as {}
        {"lesson four", "", "", "", std::nullopt},
    };
    j.AssetEvolution = assetEvolution{"applied", "lesson one", "selected", ".github/copilot-instructions.md",
                                      {"a.md", "b.md"}, "n/a"};
    j.HostFollowUp = hostFollowUp{"done", "agent", "t.md", "instructions", "route", "sum", "2026-05-15T03:26:00Z",
                                  {"t.md"}, "none"};
    j.Telemetry = judgmentTelemetry{"accepted", {"d1", "d2"}, "record", "converged", "pattern", "cause", "hint"};
    j.TS = "2026-05-15T03:25:58Z";
    st.PendingSemanticJudgment = j;

    st.UserPromptIndex = 3;
    st.CurrentRootTurnID = "turn-00003";
    st.CurrentRootTurnHasPrompt = true;
    st.ReviewRequestReservedForTurn = true;
    st.ReviewInProgress = true;
    st.ReviewCompletedForTurn = true;
    st.StopBlocksIssuedForTurn = 1;
    st.SelfLearningInvocationsStartedForTurn = 2;
    st.FinalizedForTurn = true;
    st.DebugTranscriptPath = "/t/transcript.jsonl";
    st.DebugTranscriptLastEventID = "e9";
    st.SelfLearningReviewActive = true;
    st.SelfLearningAgentID = "agent-9";
    st.SelfLearningReviewStartedAt = "2026-05-15T03:25:59Z";
    st.SelfLearningReviewEndedAt = "2026-05-15T03:26:01Z";
    st.StopReviewLastRequestReason = "stop-review-request";
    st.StopReviewLastRequestedAt = "2026-05-15T03:25:58.5Z";
    st.StopReviewAbortReason = "closeout aborted: x";
    st.ReviewsSpentThisSession = -4;  // whatever a file held is kept as it is
    return st;
}

TEST(StateGolden, WriterMatchesTheGoldenFileByteForByte) {
    EXPECT_EQ(marshalState(goldenState()), support::readText(kGoldenPath));
}

TEST(StateGolden, GoldenFileReadsBackToTheSameState) {
    const std::string golden = support::readText(kGoldenPath);
    auto parsed = parseState(golden);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, goldenState());
    EXPECT_EQ(marshalState(*parsed), golden);
}

}  // namespace
}  // namespace tarnwell
