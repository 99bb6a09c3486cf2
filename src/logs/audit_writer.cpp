#include "logs/audit_writer.h"

#include "base/text.h"
#include "logs/lesson_scores.h"
#include "logs/markdown_log.h"
#include "markdown/writer.h"

namespace tarnwell {

namespace {

constexpr std::string_view kAuditLogTitle = "# Veskari Audit Log";

void inlineBullet(std::string& b, std::string_view label, std::string_view value) {
    appendMarkdownBullet(b, label, markdownInline(value));
}

void multilineBullet(std::string& b, std::string_view label, std::string_view value) {
    appendMarkdownBullet(b, label, markdownMultilineAwareValue(value));
}

void renderAuditReviewedSliceMarkdown(std::string& b, const std::optional<reviewedSessionLogSlice>& slice) {
    if (!slice) return;
    b.append("### Reviewed Session Log Slice\n");
    inlineBullet(b, "Scope", slice->Scope);
    inlineBullet(b, "Session Log", slice->SessionLogPath);
    appendMarkdownIntBullet(b, "First Sequence", slice->FirstSequence);
    appendMarkdownIntBullet(b, "Last Sequence", slice->LastSequence);
    inlineBullet(b, "First Transcript Event ID", slice->FirstTranscriptEventID);
    inlineBullet(b, "Last Transcript Event ID", slice->LastTranscriptEventID);
    b.push_back('\n');
}

void renderAuditJudgmentSummaryMarkdown(std::string& b, const judgment& j) {
    b.append("### Judgment Summary\n");
    inlineBullet(b, "Disposition", j.Disposition);
    multilineBullet(b, "Summary", j.Summary);
    multilineBullet(b, "Plain Language Reason", j.PlainLanguageReason);
    multilineBullet(b, "Raw Payload", j.RawPayload);
    if (j.HostFollowUp) inlineBullet(b, "Host Follow-Up Status", j.HostFollowUp->Status);
    b.push_back('\n');
}

void renderAuditSemanticEvaluationMarkdown(std::string& b, const std::optional<judgmentSemanticEvaluation>& evaluation) {
    if (!evaluation) return;
    b.append("### Semantic Evaluation\n");
    multilineBullet(b, "Likely User Intent", evaluation->LikelyUserIntent);
    inlineBullet(b, "Evaluation Result", evaluation->EvaluationResult);
    if (!evaluation->Signals.empty()) {
        b.append("- Signals:\n");
        for (const semanticSignal& signal : evaluation->Signals) {
            if (isBlank(signal.Label) && isBlank(signal.Evidence)) continue;
            b.append("  - Signal: ").append(markdownInline(signal.Label)).push_back('\n');
            appendMarkdownIndentedBullet(b, 2, "Evidence", markdownMultilineAwareValue(signal.Evidence));
        }
    }
    b.push_back('\n');
}

void renderAuditReviewedEvidenceScopeMarkdown(std::string& b, const std::optional<reviewedEvidenceScope>& scope) {
    if (!scope) return;
    const reviewedEvidenceScope& s = *scope;
    b.append("### Reviewed Evidence Scope\n");
    inlineBullet(b, "Scope", s.Scope);
    inlineBullet(b, "Session Log", s.SessionLogPath);
    appendMarkdownBoolBullet(b, "Includes Event History", s.IncludesEventHistory);
    appendMarkdownBoolBullet(b, "Includes Prior Same Session Judgments", s.IncludesPriorSameSessionJudgments);
    inlineBullet(b, "Direct Log Read Policy", s.DirectLogReadPolicy);
    appendMarkdownStringList(b, "Direct Log Paths Read", s.DirectLogPathsRead);
    appendMarkdownBoolBullet(b, "User Facing Log Read Prompted", s.UserFacingLogReadPrompted);
    inlineBullet(b, "Semantic Review Mode", s.SemanticReviewMode);
    appendMarkdownBoolBullet(b, "Tool Based Review Used", s.ToolBasedReviewUsed);
    appendMarkdownBoolBullet(b, "Self-Learning Execution Logged", s.SelfLearningExecutionLogged);
    inlineBullet(b, "Self-Learning Evidence Policy", s.SelfLearningEvidencePolicy);
    appendMarkdownBoolBullet(b, "Unavoidable Post-Boundary Evidence Excluded", s.UnavoidablePostBoundaryEvidenceExcluded);
    multilineBullet(b, "Self-Learning Evidence Summary", s.SelfLearningEvidenceSummary);
    b.push_back('\n');
}

void renderAuditAssetEvolutionMarkdown(std::string& b, const std::optional<assetEvolution>& evolution) {
    if (!evolution) return;
    b.append("### Asset Evolution\n");
    inlineBullet(b, "Decision", evolution->Decision);
    multilineBullet(b, "Lesson", evolution->Lesson);
    inlineBullet(b, "Lesson Decision", evolution->LessonDecision);
    inlineBullet(b, "Canonical Target Asset", evolution->CanonicalTargetAsset);
    appendMarkdownStringList(b, "Actual Writes", evolution->ActualWrites);
    multilineBullet(b, "No Write Reason", evolution->NoWriteReason);
    b.push_back('\n');
}

void renderAuditHostFollowUpMarkdown(std::string& b, const std::optional<hostFollowUp>& followUp) {
    if (!followUp) return;
    b.append("### Host Follow-Up\n");
    inlineBullet(b, "Status", followUp->Status);
    inlineBullet(b, "Coordinator", followUp->Coordinator);
    inlineBullet(b, "Target Asset", followUp->TargetAsset);
    inlineBullet(b, "Target Asset Type", followUp->TargetAssetType);
    inlineBullet(b, "Route", followUp->Route);
    multilineBullet(b, "Summary", followUp->Summary);
    inlineBullet(b, "Completed At", followUp->CompletedAt);
    appendMarkdownStringList(b, "Writes", followUp->Writes);
    multilineBullet(b, "No Write Reason", followUp->NoWriteReason);
    b.push_back('\n');
}

void renderAuditTelemetryMarkdown(std::string& b, const std::optional<judgmentTelemetry>& telemetry) {
    if (!telemetry) return;
    b.append("### Telemetry\n");
    inlineBullet(b, "Validation Outcome", telemetry->ValidationOutcome);
    appendMarkdownStringList(b, "Validation Diagnostics", telemetry->ValidationDiagnostics);
    inlineBullet(b, "Promotion Disposition", telemetry->PromotionDisposition);
    inlineBullet(b, "Convergence Status", telemetry->ConvergenceStatus);
    inlineBullet(b, "Failure Pattern Label", telemetry->FailurePatternLabel);
    inlineBullet(b, "Likely Root Cause Class", telemetry->LikelyRootCauseClass);
    inlineBullet(b, "Guardrail Candidate Hint", telemetry->GuardrailCandidateHint);
    b.push_back('\n');
}
}  // namespace

Status appendAuditRecordMarkdown(std::string_view auditLogPath, const auditRecord& record) {
    const std::string header = renderAuditLogHeader(record);
    const std::string body = renderAuditRecordMarkdown(record);
    return appendMarkdownLogRecord(auditLogPath, header, body);
}

std::string renderAuditLogHeader(const auditRecord& record) {
    std::string b(kAuditLogTitle);
    b.append("\n\n");
    inlineBullet(b, "Format", kAuditLogFormat);
    inlineBullet(b, "Session", record.SessionID);
    inlineBullet(b, "Session Log", record.SessionLogPath);
    return trimmed(b);
}

std::string renderAuditRecordMarkdown(const auditRecord& record) {
    std::string b(kAuditJudgmentHeading);
    b.append("\n\n");
    inlineBullet(b, "Time", record.TS);
    inlineBullet(b, "Entry Type", record.EntryType);
    inlineBullet(b, "Session", record.SessionID);
    inlineBullet(b, "Session Log", record.SessionLogPath);
    inlineBullet(b, "Closeout Status", record.CloseoutStatus);
    multilineBullet(b, "Closeout Reason", record.CloseoutReason);
    inlineBullet(b, "Expected Turn", record.ExpectedRootTurnID);
    inlineBullet(b, "Observed Turn", record.ObservedRootTurnID);
    if (record.Judgment) {
        inlineBullet(b, "Turn", record.Judgment->RootTurnID);
        inlineBullet(b, "Disposition", record.Judgment->Disposition);
        multilineBullet(b, "Plain Language Reason", record.Judgment->PlainLanguageReason);
    }
    b.push_back('\n');
    renderAuditReviewedSliceMarkdown(b, record.ReviewedSessionLogSlice);
    if (const auto& j = record.Judgment) {
        renderAuditJudgmentSummaryMarkdown(b, *j);
        renderAuditSemanticEvaluationMarkdown(b, j->SemanticEvaluation);
        renderAuditReviewedEvidenceScopeMarkdown(b, j->ReviewedEvidenceScope);
        renderAuditPotentialLessonsMarkdown(b, j->PotentialLessons);
        renderAuditAssetEvolutionMarkdown(b, j->AssetEvolution);
        renderAuditHostFollowUpMarkdown(b, j->HostFollowUp);
        renderAuditTelemetryMarkdown(b, j->Telemetry);
    }
    return markdownTrimmedWithLineFeed(b);
}

void renderAuditPotentialLessonsMarkdown(std::string& b, const std::vector<potentialLesson>& lessons) {
    b.append("### Potential Lessons\n");
    if (lessons.empty()) {
        inlineBullet(b, "Status", "none");
        b.push_back('\n');
        return;
    }
    int number = 0;
    for (const potentialLesson& lesson : lessons) {
        b.append("#### Potential Lesson ").append(std::to_string(++number)).push_back('\n');
        multilineBullet(b, "Lesson", lesson.Lesson);
        multilineBullet(b, "Refines Existing Lesson", lesson.RefinesExistingLesson);
        inlineBullet(b, "Target Asset", lesson.TargetAsset);
        inlineBullet(b, "Decision", lesson.Decision);
        renderLessonEvaluationScoresMarkdown(b, "##### Evaluation Scores", lesson.EvaluationScores);
        b.push_back('\n');
    }
}

}  // namespace tarnwell
