#include "support/state_fixture.h"

namespace tarnwell::support {

state fullState() {
    state st;
    st.SessionID = "s1";
    st.CWD = "/w";
    st.StartedAt = "2026-05-15T03:25:56Z";
    st.LastEventAt = "2026-05-15T03:25:57.12Z";
    st.MidSessionJoin = true;
    sessionTurnEvidence ev;
    ev.UserRequest = "fix <the> bug & test";
    ev.RobotLogic = {"think"};
    ev.RobotLogicTrace = {"think"};
    ev.AssistantVisibleOutput = "done";
    ev.AssistantVisibleOutputHistory = {"working", "done"};
    ev.ToolRecords = {{"c1", "read_file", "{\"path\":\"a\"}", "ok", "success"}};
    ev.ToolActivityTimeline = {{"c1", "read_file", "", "", "incomplete"}, {"c1", "read_file", "", "ok", "success"}};
    ev.DurableWritesOrChangedFiles = {"src/a.cpp"};
    ev.UsefulReferences = {"README.md"};
    ev.SubagentActivity = {{"a1", "Explore", "start"}};
    ev.LoopWarnings = {"loop"};
    ev.EvidenceGaps = {"gap"};
    ev.TranscriptStatus = "extracted";
    ev.TranscriptNoReadReason = "";
    ev.LastTranscriptEventID = "e9";
    ev.Model = "m";
    st.TurnEvidence = ev;
    judgment j;
    j.SessionID = "s1";
    j.RootTurnID = "turn-00001";
    j.Disposition = "record";
    j.Summary = "sum";
    j.PlainLanguageReason = "why";
    j.RawPayload = "## Veskari Audit Judgment\n";
    j.SemanticEvaluation = judgmentSemanticEvaluation{"intent", "result", {{"label", ""}, {"l2", "ev"}}};
    reviewedEvidenceScope scope;
    scope.Scope = "full-current-session-log";
    scope.DirectLogPathsRead = {"/w/.github/.veskari/s1-log.md"};
    scope.ToolBasedReviewUsed = true;
    j.ReviewedEvidenceScope = scope;
    lessonEvaluationScores scores;
    scores.Verdict = "keep";
    scores.HardFail = false;
    scores.EdgeScore = 0;
    scores.SurvivalScore = -5;
    scores.Evidence = {"e1"};
    scores.ScoreEntries = {{"clarity", 3, std::nullopt}};
    j.PotentialLessons = {{"lesson", "", ".github/copilot-instructions.md", "selected", scores}, {"l2", "", "", "", {}}};
    j.AssetEvolution = assetEvolution{"applied", "lesson", "selected", "t", {"w"}, ""};
    j.HostFollowUp = hostFollowUp{"none", "", "", "", "", "", "", {}, "no"};
    j.Telemetry = judgmentTelemetry{"accepted", {"d1"}, "", "", "", "", "hint"};
    j.TS = "2026-05-15T03:25:58Z";
    st.PendingSemanticJudgment = j;
    st.UserPromptIndex = 3;
    st.CurrentRootTurnID = "turn-00003";
    st.CurrentRootTurnHasPrompt = true;
    st.ReviewRequestReservedForTurn = true;
    st.ReviewInProgress = true;
    st.ReviewCompletedForTurn = true;
    st.StopBlocksIssuedForTurn = 1;
    st.SelfLearningInvocationsStartedForTurn = 1;
    st.FinalizedForTurn = true;
    st.DebugTranscriptPath = "/t.jsonl";
    st.DebugTranscriptLastEventID = "e9";
    st.SelfLearningReviewActive = true;
    st.SelfLearningAgentID = "a9";
    st.SelfLearningReviewStartedAt = "t1";
    st.SelfLearningReviewEndedAt = "t2";
    st.StopReviewLastRequestReason = "stop-review-request";
    st.StopReviewLastRequestedAt = "t0";
    st.StopReviewAbortReason = "abort";
    st.ReviewsSpentThisSession = 2;
    return st;
}

}  // namespace tarnwell::support
