/*
 * Builds one session state in which every field holds a value, using three helpers for the nested
 * records: lesson scores, the turn's evidence and a pending judgment. The values reach the edge
 * cases of writing the state. They include empty entries inside lists and optional values that are
 * absent, present but zero, or present and empty. They also include text with control characters
 * and raw escaped bytes, and time stamps with and without fractions.
 */
#include "support/state_fixture.h"

namespace tarnwell::support {
namespace {

LessonEvaluationScores everyScore() {
    LessonEvaluationScores s;
    s.SelectedFamily = "edge-survival";
    s.SelectedSystem = "three-axis";
    s.Verdict = "keep";
    s.HardFail = true;
    // The scores are positive, negative and zero, so the handling of each sign shows in the
    // written output.
    s.EdgeScore = 7;
    s.SurvivalScore = -2;
    s.EvolutionScore = 0;  // present: written although 0
    s.DecisiveMove = "named the failing command";
    s.MostSeriousWeakness = "one example only";
    s.Evidence = {"tool c1 failed", "user asked twice"};
    s.BriefRationale = "short and specific";
    // Each entry leaves out a different part: the second has no middle value, and the third has no
    // last value and an empty name.
    s.ScoreEntries = {{"clarity", 3, 60}, {"reach", std::nullopt, 100}, {"", 0, std::nullopt}};
    return s;
}

SessionTurnEvidence everyEvidence() {
    SessionTurnEvidence ev;
    // A newline and escaped bytes sit mid-text, so the writer's escaping of both is exercised.
    ev.UserRequest = "fix the\nbug \xE2\x80\xA8 now";
    ev.RobotLogic = {"first thought", "second thought"};
    // Shares its first item with RobotLogic and differs in the second, so a step that copies one
    // list into the other shows up.
    ev.RobotLogicTrace = {"first thought", "trace only"};
    ev.AssistantVisibleOutput = "done\ttabbed";
    ev.AssistantVisibleOutputHistory = {"working", "done\ttabbed"};
    // The second record is all empty strings, so a record of empty strings rides along with a full
    // one.
    ev.ToolRecords = {{"c1", "read_file", R"({"path":"a"})", "ok", "success"}, {"", "", "", "", ""}};
    // The same call appears twice, first incomplete and then with its result.
    ev.ToolActivityTimeline = {{"c1", "read_file", R"({"path":"a"})", "", "incomplete"},
                               {"c1", "read_file", "", "ok", "success"}};
    ev.DurableWritesOrChangedFiles = {"src/a.cpp", "src/b.cpp"};
    ev.UsefulReferences = {"README.md", "docs/x.md"};
    ev.SubagentActivity = {{"a1", "Explore", "start"}, {"a1", "Explore", "stop"}};
    ev.LoopWarnings = {"Stop reported stop_hook_active=true"};
    ev.EvidenceGaps = {"gap one", "gap two"};
    ev.TranscriptStatus = "extracted_with_oversized_events";
    ev.TranscriptNoReadReason = "transcript exceeded configured event render limit";
    // The same value as the state's DebugTranscriptLastEventID.
    ev.LastTranscriptEventID = "e9";
    ev.Model = "model-x";
    return ev;
}

Judgment everyJudgmentPart() {
    Judgment j;
    j.SessionID = "s1";
    j.RootTurnID = "turn-00003";
    j.Disposition = "record";
    j.Summary = "summary";
    j.PlainLanguageReason = "because";
    j.RawPayload = "## Veskari Audit Judgment\n- disposition: record\n";
    // The first pair has an empty label and the second a filled one.
    j.SemanticEvaluation = JudgmentSemanticEvaluation{"intent", "result", {{"", "no label"}, {"label", "evidence"}}};
    ReviewedEvidenceScope scope;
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
    LessonEvaluationScores falseAndZero;
    falseAndZero.HardFail = false;
    falseAndZero.EdgeScore = 0;
    // The four lessons cover scores that are full, false and zero, present but empty, and absent.
    // Only the first refines an older lesson and names a target.
    j.PotentialLessons = {
        {"lesson one", "older lesson", ".github/copilot-instructions.md", "selected", everyScore()},
        {"lesson two", "", "", "potential", falseAndZero},
        {"lesson three", "", "", "declined", LessonEvaluationScores{}},  // present and empty: written as {}
        {"lesson four", "", "", "", std::nullopt},
    };
    j.AssetEvolution = AssetEvolution{"applied", "lesson one", "selected", ".github/copilot-instructions.md",
                                      {"a.md", "b.md"}, "n/a"};
    j.HostFollowUp = HostFollowUp{"done", "agent", "t.md", "instructions", "route", "sum", "2026-05-15T03:26:00Z",
                                  {"t.md"}, "none"};
    // All seven telemetry values are filled, including both diagnostics.
    j.Telemetry = JudgmentTelemetry{"accepted", {"d1", "d2"}, "record", "converged", "pattern", "cause", "hint"};
    j.TS = "2026-05-15T03:25:58Z";
    return j;
}

}  // namespace

State populatedState() {
    State st;
    st.SessionID = "s1";
    // The folder name holds non-ASCII bytes.
    st.CWD = "/work/r\xC3\xA9po";
    st.StartedAt = "2026-05-15T03:25:56Z";
    // A nanosecond fraction here and a one-digit fraction in StopReviewLastRequestedAt, so both
    // lengths of fractional seconds are carried.
    st.LastEventAt = "2026-05-15T03:25:57.123456789Z";
    st.MidSessionJoin = true;
    st.TurnEvidence = everyEvidence();
    st.PendingSemanticJudgment = everyJudgmentPart();
    // Prompt index 3 and turn-00003 agree with the pending judgment's RootTurnID.
    st.UserPromptIndex = 3;
    st.CurrentRootTurnID = "turn-00003";
    st.CurrentRootTurnHasPrompt = true;
    // These flags are all true at once, so each one is written.
    st.ReviewRequestReservedForTurn = true;
    st.ReviewInProgress = true;
    st.ReviewCompletedForTurn = true;
    // The counters are nonzero, so a counter reset to 0 shows up.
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
    st.ReviewsSpentThisSession = 2;
    return st;
}

}  // namespace tarnwell::support
