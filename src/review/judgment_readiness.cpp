/*
 * Decides, by reading only, whether a review judgment and its audit record can stand: each public
 * check returns a bool or a reason text and changes no argument. Dispositions and lesson decisions
 * go to wordOf as given, while asset decisions, follow-up statuses and closeout statuses are
 * lower-cased and trimmed first. assetEvolutionStopReady takes the first kept lesson as primary
 * and routes to the no-write case or the selected-lesson case, both of which cross-check the asset
 * evolution against the host follow-up. reviewedEvidenceScopeStopReady relies on
 * expectedDirectLogPaths to know which log files a direct read had to cover.
 */
#include "review/judgment_readiness.h"

#include <algorithm>
#include <initializer_list>

#include "base/text.h"
#include "base/utf8.h"
#include "json/value.h"
#include "logs/reviewed_slice.h"
#include "review/review_words.h"
#include "store/session_files.h"

namespace tarnwell {

namespace {

// Linear search of a short literal list with exact comparison, so callers trim before asking.
bool oneOf(std::string_view v, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Lower case first, then trimmed: the order the decisions and statuses are
// compared in.
std::string lowerTrimmed(std::string_view v) { return trimmed(toLowerUnicode(v)); }

bool isInstructionsFile(std::string_view asset) { return trimSpace(asset) == kCopilotInstructionsPath; }

// Exact comparison with no trimming or case folding, so " Skip" does not count as skip here.
bool isSkip(std::string_view disposition) { return disposition == word(Disposition::Skip); }

// Decisions and statuses are taken in any case, with blanks around.
std::optional<AssetDecision> assetDecisionOf(std::string_view decision) {
    return wordOf<AssetDecision>(lowerTrimmed(decision));
}

std::optional<FollowUpStatus> followUpStatusOf(const HostFollowUp& followUp) {
    return wordOf<FollowUpStatus>(normalizedFollowUpStatus(followUp));
}

// Every element non-blank, and at least one.
bool nonEmptyStringSlice(const std::vector<std::string>& values) {
    return !values.empty() && std::none_of(values.begin(), values.end(), [](const std::string& v) { return isBlank(v); });
}

// Whether some element, trimmed, is exactly the wanted text.
bool stringSliceContains(const std::vector<std::string>& values, std::string_view wanted) {
    return std::any_of(values.begin(), values.end(), [&](const std::string& v) { return trimSpace(v) == wanted; });
}

// Both order and exact text count: {"a","b"} differs from {"b","a"}, and unlike
// stringSliceContains nothing is trimmed.
bool stringSlicesEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) { return a == b; }

// The no-write case needs decision none, no actual writes and a non-blank reason. The follow-up
// must have status none, no writes and the very same reason text, compared untrimmed. The two
// targets must agree whenever both are named.
bool noWriteCaseReady(const AssetEvolution& ae, AssetDecision decision, const HostFollowUp& fu) {
    if (decision != AssetDecision::None) return false;
    if (!ae.ActualWrites.empty() || isBlank(ae.NoWriteReason)) return false;
    if (followUpStatusOf(fu) != FollowUpStatus::None) return false;
    if (!fu.Writes.empty() || isBlank(fu.NoWriteReason) || fu.NoWriteReason != ae.NoWriteReason) return false;
    if (!isBlank(ae.CanonicalTargetAsset) && !isBlank(fu.TargetAsset) && ae.CanonicalTargetAsset != fu.TargetAsset) {
        return false;
    }
    return true;
}

bool selectedLessonCaseReady(const AssetEvolution& ae, AssetDecision decision, std::string_view disposition,
                             const PotentialLesson& primary, const HostFollowUp& fu) {
    // The asset evolution must restate the primary lesson: its lesson and canonical target are
    // compared after trimming, and its decision is compared exactly.
    if (trimSpace(ae.Lesson) != primary.Lesson) return false;
    if (ae.LessonDecision != primary.Decision) return false;
    if (trimSpace(ae.CanonicalTargetAsset) != primary.TargetAsset) return false;

    // Applied needs writes and no reason, review-gated and needs-more-evidence need no writes, and
    // none needs exactly one of the two: no writes with reason "x" passes, while neither or both
    // fails.
    const bool writes = !ae.ActualWrites.empty();
    const bool reason = !isBlank(ae.NoWriteReason);
    if (decision == AssetDecision::Applied && (!writes || reason)) return false;
    if ((decision == AssetDecision::ReviewGated || decision == AssetDecision::NeedsMoreEvidence) && writes) {
        return false;
    }
    if (decision == AssetDecision::None && writes == reason) return false;

    // A skip disposition stands only with decision none.
    if (isSkip(disposition) && decision != AssetDecision::None) return false;

    // Continued goes only with applied and a blank follow-up reason. A status that does not parse
    // skips both branches.
    const std::optional<FollowUpStatus> status = followUpStatusOf(fu);
    if (status == FollowUpStatus::Continued) {
        if (decision != AssetDecision::Applied || !isBlank(fu.NoWriteReason)) return false;
    } else if (status) {
        // None, review-gated or needs-more-evidence: the follow-up ends as
        // the asset evolution decided.
        if (word(*status) != word(decision) || !fu.Writes.empty()) return false;
        // When either side gives a reason, the follow-up's must be non-blank and identical to the
        // asset evolution's. When neither gives one, nothing more is asked.
        if ((reason || !isBlank(fu.NoWriteReason)) && (isBlank(fu.NoWriteReason) || fu.NoWriteReason != ae.NoWriteReason)) {
            return false;
        }
    }

    // The follow-up target is compared with the untrimmed canonical target. Passing fu wraps it in
    // an engaged optional, so the type check below always runs and fails an instructions-file
    // target whose type is not the managed lesson marker.
    if (!isBlank(fu.TargetAsset) && ae.CanonicalTargetAsset != fu.TargetAsset) return false;
    if (!selectedLessonTargetAssetTypeWarning(fu, ae.CanonicalTargetAsset).empty()) return false;
    // The two writes lists must match exactly as soon as either side names a write.
    if ((writes || !fu.Writes.empty()) && !stringSlicesEqual(ae.ActualWrites, fu.Writes)) return false;
    return true;
}

// Policy and mode are trimmed and must be one of the listed words. Tool-based review must be
// claimed exactly when the mode is bounded-sacs.
bool directSemanticLogReviewStopReady(const ReviewedEvidenceScope& scope, std::string_view sessionLogPath) {
    const std::string_view policy = trimSpace(scope.DirectLogReadPolicy);
    if (!oneOf(policy, {kDirectLogReadPolicy, "session-log-and-copilot-instructions-only"})) return false;
    if (scope.UserFacingLogReadPrompted) return false;
    const std::string_view mode = trimSpace(scope.SemanticReviewMode);
    if (!oneOf(mode, {kSemanticOutcomeReviewMode, "local-only", "bounded-sacs"})) return false;
    if (scope.ToolBasedReviewUsed != (mode == "bounded-sacs")) return false;

    const std::vector<std::string>& read = scope.DirectLogPathsRead;
    // Under kDirectLogReadPolicy the paths read must all be non-blank and must include both the
    // session log and its audit log. Under the other policy, an empty list passes, and a non-empty
    // one must include the session log.
    const auto [logPath, auditPath] = expectedDirectLogPaths(sessionLogPath);
    if (policy == kDirectLogReadPolicy &&
        !(nonEmptyStringSlice(read) && stringSliceContains(read, logPath) && stringSliceContains(read, auditPath))) {
        return false;
    }
    return read.empty() || stringSliceContains(read, logPath);
}
}  // namespace

// The decision reaches wordOf untrimmed, so only the exact words count as kept.
bool isKeptDecision(std::string_view decision) {
    const std::optional<LessonDecision> d = wordOf<LessonDecision>(decision);
    return d == LessonDecision::Selected || d == LessonDecision::Applied;
}

bool hasKeptLesson(const std::vector<PotentialLesson>& lessons) {
    return std::any_of(lessons.begin(), lessons.end(), [](const PotentialLesson& l) { return isKeptDecision(l.Decision); });
}

// Copies the kept lessons in list order. An empty list, or one with no kept lesson, gives an empty
// vector.
std::vector<PotentialLesson> keptPotentialLessons(const std::vector<PotentialLesson>& lessons) {
    std::vector<PotentialLesson> kept;
    for (const PotentialLesson& lesson : lessons) {
        if (isKeptDecision(lesson.Decision)) kept.push_back(lesson);
    }
    return kept;
}

// The first kept lesson in list order, copied. Later kept lessons never serve as primary.
std::optional<PotentialLesson> primaryLesson(const std::vector<PotentialLesson>& lessons) {
    for (const PotentialLesson& lesson : lessons) {
        if (isKeptDecision(lesson.Decision)) return lesson;
    }
    return std::nullopt;
}

bool validPotentialLessonDecision(std::string_view decision) {
    return wordOf<LessonDecision>(decision).has_value();
}

// Each lesson needs a lesson and a target. Only an instructions-file lesson may refine an existing
// one. Kept lessons must target that file, and a refinement must differ from the lesson, both
// trimmed. Skip allows no kept lesson, while any other disposition needs at least one: a non-skip
// empty list fails, and skip with only declined lessons passes.
bool lessonsStopReady(const std::vector<PotentialLesson>& lessons, std::string_view disposition) {
    const bool skip = isSkip(disposition);
    if (skip && lessons.empty()) return true;
    std::size_t kept = 0;
    for (const PotentialLesson& lesson : lessons) {
        if (isBlank(lesson.Lesson) || isBlank(lesson.TargetAsset)) return false;
        const bool refines = !isBlank(lesson.RefinesExistingLesson);
        if (refines && !isInstructionsFile(lesson.TargetAsset)) return false;
        if (!validPotentialLessonDecision(lesson.Decision)) return false;
        if (isKeptDecision(lesson.Decision)) {
            if (!isInstructionsFile(lesson.TargetAsset)) return false;
            if (refines && trimSpace(lesson.RefinesExistingLesson) == trimSpace(lesson.Lesson)) return false;
            ++kept;
        }
    }
    return skip ? kept == 0 : kept > 0;
}

bool validAssetEvolutionDecision(std::string_view decision) {
    return assetDecisionOf(decision).has_value();
}

std::string normalizedFollowUpStatus(const HostFollowUp& followUp) { return lowerTrimmed(followUp.Status); }

bool followUpTerminalStatus(const HostFollowUp& followUp) {
    return followUpStatusOf(followUp).has_value();
}

std::string selectedLessonTargetAssetTypeWarning(const std::optional<HostFollowUp>& followUp,
                                                 std::string_view targetAsset) {
    // No warning without a follow-up or outside the instructions file. A blank type and a foreign
    // type both warn, and both warnings end by quoting the marker as the normalized destination.
    if (!followUp || !isInstructionsFile(targetAsset)) return {};
    std::string_view type = trimSpace(followUp->TargetAssetType);
    const std::string destination = "; helper normalized the review-gated destination to " +
                                    quotedText(kManagedLessonsMarker);
    if (type.empty()) return "agent payload omitted host follow-up target asset type" + destination;
    if (type == kManagedLessonsMarker) return {};
    return "agent payload used host follow-up target asset type " + quotedText(type) + destination;
}

// A path "<stem>" followed by the session-log suffix yields "<stem>" followed by the audit-log
// suffix. A path without that suffix has the audit suffix appended to the whole of it. The first
// path is kept as given.
std::array<std::string, 2> expectedDirectLogPaths(std::string_view sessionLogPath) {
    constexpr std::string_view kLogSuffix = sessionFileSuffix(kSessionLogFile);
    std::string_view stem = sessionLogPath;
    if (stem.ends_with(kLogSuffix)) stem.remove_suffix(kLogSuffix.size());
    return {std::string(sessionLogPath), std::string(stem).append(sessionFileSuffix(kAuditLogFile))};
}

bool reviewedEvidenceScopeStopReady(const std::optional<ReviewedEvidenceScope>& scope,
                                    std::string_view sessionLogPath) {
    // The conditions are evaluated left to right and all must hold. Only the scope's session log
    // path is trimmed before the exact comparison with the expected path.
    if (!scope) return false;
    const ReviewedEvidenceScope& s = *scope;
    return oneOf(trimSpace(s.Scope), {kFullCurrentSessionLogScope, "retained-evidence-window"}) &&
           trimSpace(s.SessionLogPath) == sessionLogPath && s.IncludesEventHistory &&
           directSemanticLogReviewStopReady(s, sessionLogPath) && !isBlank(s.SelfLearningEvidencePolicy) &&
           s.UnavoidablePostBoundaryEvidenceExcluded && !isBlank(s.SelfLearningEvidenceSummary);
}

bool assetEvolutionStopReady(const std::optional<AssetEvolution>& evolution, std::string_view disposition,
                             const std::vector<PotentialLesson>& lessons, const HostFollowUp& followUp) {
    // An unparseable decision fails before the lessons are consulted. Skip with a kept lesson
    // falls through to the selected-lesson case, which fails there unless the decision is none.
    if (!evolution) return false;
    const std::optional<AssetDecision> decision = assetDecisionOf(evolution->Decision);
    if (!decision) return false;
    const std::optional<PotentialLesson> primary = primaryLesson(lessons);
    if (isSkip(disposition) && !primary) return noWriteCaseReady(*evolution, *decision, followUp);
    // Callers ask for the selected-lesson case only with a kept lesson; an
    // answer without one has nothing to agree with.
    if (!primary) return false;
    return selectedLessonCaseReady(*evolution, *decision, disposition, *primary, followUp);
}

bool validDisposition(std::string_view disposition) { return wordOf<Disposition>(disposition).has_value(); }

// The order of the checks decides which single reason is reported. A judgment with an empty
// session id passes the first check.
std::string auditJudgmentDiagnosticReason(const Judgment& j, std::string_view sessionID) {
    if (!j.SessionID.empty() && j.SessionID != sessionID) {
        return "audit judgment session id did not match the current session";
    }
    if (isBlank(j.PlainLanguageReason)) return "audit judgment is missing a plain language reason";
    if (!validDisposition(j.Disposition)) return "audit judgment used an invalid disposition";
    if (!lessonsStopReady(j.PotentialLessons, j.Disposition)) return "audit judgment potential lessons were not ready";
    return {};
}

bool auditRecordReviewedSliceStopReady(const AuditRecord& record) {
    if (!record.ReviewedSessionLogSlice) return false;
    const ReviewedSessionLogSlice& slice = *record.ReviewedSessionLogSlice;
    if (isBlank(slice.SessionLogPath)) return false;
    // First 3 and last 3 passes. A first of 0, or a last below the first, falls back to requiring
    // both event ids.
    if (slice.FirstSequence > 0 && slice.LastSequence >= slice.FirstSequence) return true;
    return !isBlank(slice.FirstTranscriptEventID) && !isBlank(slice.LastTranscriptEventID);
}

bool auditRecordAcceptedForReload(const AuditRecord& record) {
    // " Accepted " passes after lower-casing and trimming, and so does an empty status. Any other
    // non-empty status blocks reload.
    const std::string status = lowerTrimmed(record.CloseoutStatus);
    return status.empty() || status == word(CloseoutStatus::Accepted);
}

bool reloadableAuditRecord(const AuditRecord& record) {
    return auditRecordReviewedSliceStopReady(record) && auditRecordAcceptedForReload(record);
}

}  // namespace tarnwell
