/*
 * Builds the review judgments that runtime tests feed in, in the shape the audit reader produces
 * them. Small builders fill in one lesson, a no-write asset evolution, a no-write follow-up or
 * telemetry. readyScope fills in the evidence scope from the session log path. The two whole
 * answers combine these with the shared constants of the judgment values header. Each call returns
 * a fresh value, so a test may edit its copy without touching another test's.
 */
#pragma once
// Review judgments as the audit reader hands them on, for the runtime's
// tests: each one stands as it is, so a test changes only what it is about.
#include <string>
#include <string_view>
#include <vector>

#include "model/judgment.h"
#include "logs/judgment_values.h"
#include "review/judgment_normalization.h"
#include "review/judgment_readiness.h"

namespace tarnwell::support {

// Used for the selected lesson and for the asset evolution's lesson in selectedLessonAnswer, so
// the two agree.
inline constexpr std::string_view kLessonText = "Read the build error before retrying the build.";

// An empty refines leaves RefinesExistingLesson empty, and no evaluation scores are set.
inline PotentialLesson lessonOf(std::string_view text, std::string_view target, std::string_view decision,
                                std::string_view refines = {}) {
    PotentialLesson l;
    l.Lesson = std::string(text);
    l.RefinesExistingLesson = std::string(refines);
    l.TargetAsset = std::string(target);
    l.Decision = std::string(decision);
    return l;
}

inline AssetEvolution noWriteEvolution(std::string_view reason) {
    AssetEvolution a;
    a.Decision = "none";
    a.NoWriteReason = std::string(reason);
    return a;
}

inline HostFollowUp noWriteFollowUp(std::string_view reason, std::string_view completedAt = {}) {
    HostFollowUp f;
    f.Status = "none";
    f.CompletedAt = std::string(completedAt);
    f.NoWriteReason = std::string(reason);
    return f;
}

// The diagnostics are moved in, so a caller that passes a temporary list makes no copy.
inline JudgmentTelemetry telemetryOf(std::string_view outcome, std::vector<std::string> diagnostics) {
    JudgmentTelemetry t;
    t.ValidationOutcome = std::string(outcome);
    t.ValidationDiagnostics = std::move(diagnostics);
    return t;
}

// A scope that is stop-ready for the session log path.
inline ReviewedEvidenceScope readyScope(const std::string& sessionLogPath) {
    // Only the first two expected paths are used, so expectedDirectLogPaths must return at least
    // two; they become the paths the review says it read, in that order.
    const auto paths = expectedDirectLogPaths(sessionLogPath);
    ReviewedEvidenceScope s;
    s.Scope = "full-current-session-log";
    s.SessionLogPath = sessionLogPath;
    s.IncludesEventHistory = true;
    s.IncludesPriorSameSessionJudgments = true;
    s.DirectLogReadPolicy = "read-veskari-logs-directly";
    s.DirectLogPathsRead = {paths[0], paths[1]};
    s.SemanticReviewMode = "semantic-outcome-review";
    s.SelfLearningEvidencePolicy = "suppressed-at-source";
    s.UnavoidablePostBoundaryEvidenceExcluded = true;
    s.SelfLearningEvidenceSummary = "Read the session log and the audit log.";
    return s;
}

// Selects one lesson, hands its write to the root agent and ends with the
// directive line. It names another session and turn than the one it reviews.
inline Judgment selectedLessonAnswer(const std::string& sessionLogPath) {
    Judgment j;
    j.SessionID = "someone-else";
    // The spaces around the turn ID are part of the value. Both IDs differ from the reviewed turn,
    // so a test can tell the answer's own session and turn apart from the ones the caller
    // supplies.
    j.RootTurnID = " turn-00009 ";
    j.Disposition = "record";
    j.Summary = "The agent retried a failing build three times.";
    j.PlainLanguageReason = "Retrying without reading the error wasted the turn.";
    // The payload ends with the lesson write directive line, as an answer that hands the write to
    // the root agent does.
    j.RawPayload = "## Veskari Audit Judgment\n- Disposition: `record`\n\n" + std::string(kLessonWriteDirectiveLine);
    j.ReviewedEvidenceScope = readyScope(sessionLogPath);
    j.PotentialLessons = {lessonOf(kLessonText, kCopilotInstructionsPath, "selected")};
    AssetEvolution a;
    a.Decision = "review-gated";
    a.Lesson = std::string(kLessonText);
    a.LessonDecision = "selected";
    a.CanonicalTargetAsset = std::string(kCopilotInstructionsPath);
    a.NoWriteReason = std::string(kDelegatedNoWriteReason);
    j.AssetEvolution = a;
    HostFollowUp f;
    f.Status = "review-gated";
    f.TargetAsset = std::string(kCopilotInstructionsPath);
    // Target type, route and summary come from the shared constants rather than from literals, so
    // a change to a constant carries over here.
    f.TargetAssetType = std::string(kManagedLessonsMarker);
    f.Route = std::string(kReviewGatedRoute);
    f.Summary = std::string(kReviewGatedSummary);
    f.CompletedAt = "2026-03-01T10:00:05Z";
    f.NoWriteReason = std::string(kDelegatedNoWriteReason);
    j.HostFollowUp = f;
    j.TS = "2026-03-01T10:00:04Z";
    return j;
}

// Keeps no lesson, with a reason and a matching no-write closeout.
inline Judgment noWriteAnswer(const std::string& sessionLogPath) {
    Judgment j;
    j.SessionID = "s1";
    // Unlike selectedLessonAnswer, the session and turn are plain, and no potential lessons or
    // telemetry are set.
    j.RootTurnID = "turn-00003";
    j.Disposition = "skip";
    j.Summary = "A short question, answered directly.";
    j.PlainLanguageReason = "Nothing in this turn is worth a lesson.";
    j.RawPayload = "## Veskari Audit Judgment\n- Disposition: `skip`";
    j.ReviewedEvidenceScope = readyScope(sessionLogPath);
    // Both closeout parts carry the same reason; only the follow-up has a completion time.
    j.AssetEvolution = noWriteEvolution("nothing to learn");
    j.HostFollowUp = noWriteFollowUp("nothing to learn", "2026-03-01T10:00:05Z");
    j.TS = "2026-03-01T10:00:04Z";
    return j;
}

}  // namespace tarnwell::support
