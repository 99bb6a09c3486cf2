#pragma once
// The review subagent's judgment of one root turn, the lesson scores it may
// carry, the reviewed stretch of the session log and one audit-log record.
// Only the judgment family has a JSON form (inside the session state).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "json/writer.h"

namespace tarnwell {

struct lessonScoreEntry {
    std::string Name;
    std::optional<std::int64_t> Score;
    std::optional<std::int64_t> ScorePercent;
    bool operator==(const lessonScoreEntry&) const = default;
};

struct lessonEvaluationScores {
    std::string SelectedFamily;
    std::string SelectedSystem;
    std::string Verdict;
    std::optional<bool> HardFail;
    std::optional<std::int64_t> EdgeScore;
    std::optional<std::int64_t> SurvivalScore;
    std::optional<std::int64_t> EvolutionScore;
    std::string DecisiveMove;
    std::string MostSeriousWeakness;
    std::vector<std::string> Evidence;
    std::string BriefRationale;
    std::vector<lessonScoreEntry> ScoreEntries;
    bool operator==(const lessonEvaluationScores&) const = default;
};

struct semanticSignal {
    std::string Label;
    std::string Evidence;
    bool operator==(const semanticSignal&) const = default;
};

struct judgmentSemanticEvaluation {
    std::string LikelyUserIntent;
    std::string EvaluationResult;
    std::vector<semanticSignal> Signals;
    bool operator==(const judgmentSemanticEvaluation&) const = default;
};

struct reviewedEvidenceScope {
    std::string Scope;
    std::string SessionLogPath;
    bool IncludesEventHistory = false;
    bool IncludesPriorSameSessionJudgments = false;
    std::string DirectLogReadPolicy;
    std::vector<std::string> DirectLogPathsRead;
    bool UserFacingLogReadPrompted = false;
    std::string SemanticReviewMode;
    bool ToolBasedReviewUsed = false;
    bool SelfLearningExecutionLogged = false;
    std::string SelfLearningEvidencePolicy;
    bool UnavoidablePostBoundaryEvidenceExcluded = false;
    std::string SelfLearningEvidenceSummary;
    bool operator==(const reviewedEvidenceScope&) const = default;
};

struct potentialLesson {
    std::string Lesson;
    std::string RefinesExistingLesson;
    std::string TargetAsset;
    std::string Decision;
    std::optional<lessonEvaluationScores> EvaluationScores;
    bool operator==(const potentialLesson&) const = default;
};

struct assetEvolution {
    std::string Decision;
    std::string Lesson;
    std::string LessonDecision;
    std::string CanonicalTargetAsset;
    std::vector<std::string> ActualWrites;
    std::string NoWriteReason;
    bool operator==(const assetEvolution&) const = default;
};

struct hostFollowUp {
    std::string Status;
    std::string Coordinator;
    std::string TargetAsset;
    std::string TargetAssetType;
    std::string Route;
    std::string Summary;
    std::string CompletedAt;
    std::vector<std::string> Writes;
    std::string NoWriteReason;
    bool operator==(const hostFollowUp&) const = default;
};

struct judgmentTelemetry {
    std::string ValidationOutcome;
    std::vector<std::string> ValidationDiagnostics;
    std::string PromotionDisposition;
    std::string ConvergenceStatus;
    std::string FailurePatternLabel;
    std::string LikelyRootCauseClass;
    std::string GuardrailCandidateHint;
    bool operator==(const judgmentTelemetry&) const = default;
};

struct judgment {
    std::string SessionID;
    std::string RootTurnID;
    std::string Disposition;
    std::string Summary;
    std::string PlainLanguageReason;
    std::string RawPayload;
    std::optional<judgmentSemanticEvaluation> SemanticEvaluation;
    std::optional<reviewedEvidenceScope> ReviewedEvidenceScope;
    std::vector<potentialLesson> PotentialLessons;
    std::optional<assetEvolution> AssetEvolution;
    std::optional<hostFollowUp> HostFollowUp;
    std::optional<judgmentTelemetry> Telemetry;
    std::string TS;
    bool operator==(const judgment&) const = default;
};

struct reviewedSessionLogSlice {
    std::string Scope;
    std::string SessionLogPath;
    std::int64_t FirstSequence = 0;
    std::int64_t LastSequence = 0;
    std::string FirstTranscriptEventID;
    std::string LastTranscriptEventID;
    bool operator==(const reviewedSessionLogSlice&) const = default;
};

struct auditRecord {
    std::string TS;
    std::string EntryType;
    std::string SessionID;
    std::string SessionLogPath;
    std::string CloseoutStatus;
    std::string CloseoutReason;
    std::string ExpectedRootTurnID;
    std::string ObservedRootTurnID;
    std::optional<reviewedSessionLogSlice> ReviewedSessionLogSlice;
    std::optional<judgment> Judgment;
    bool operator==(const auditRecord&) const = default;
};

void writeJudgmentJson(json::Writer& w, const judgment& j);
Status decodeJudgment(const json::Value& obj, judgment& j);

}  // namespace tarnwell
