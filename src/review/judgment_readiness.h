#pragma once
// The rules that decide whether the review subagent's judgment can stand at
// the "Stop": its reviewed evidence scope, its potential lessons, its asset
// evolution together with the host follow-up, the checks that make the
// closeout record it "invalid", and which audit record a later event may
// reload. All of them only read.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/judgment.h"
#include "logs/judgment_values.h"

namespace tarnwell {

// Host follow-up target asset type of the managed lesson block.
inline constexpr std::string_view kManagedLessonsMarker = "VESKARI_AUTO_MANAGED_LESSONS";

// A lesson's decision is exactly "selected" or "applied".
bool isKeptDecision(std::string_view decision);
// Lessons whose decision is kept, in list order.
std::vector<PotentialLesson> keptPotentialLessons(const std::vector<PotentialLesson>& lessons);
bool hasKeptLesson(const std::vector<PotentialLesson>& lessons);
std::optional<PotentialLesson> primaryLesson(const std::vector<PotentialLesson>& lessons);

// Exactly one of "applied", "declined", "selected", "potential".
bool validPotentialLessonDecision(std::string_view decision);
bool lessonsStopReady(const std::vector<PotentialLesson>& lessons, std::string_view disposition);

// "none", "applied", "review-gated" or "needs-more-evidence" in any case,
// with blanks around.
bool validAssetEvolutionDecision(std::string_view decision);
std::string normalizedFollowUpStatus(const HostFollowUp& followUp);
bool followUpTerminalStatus(const HostFollowUp& followUp);

// A warning when a follow-up aimed at the instructions file names another
// target asset type than the managed lesson block; empty text otherwise.
std::string selectedLessonTargetAssetTypeWarning(const std::optional<HostFollowUp>& followUp,
                                                 std::string_view targetAsset);

// The session log path itself, then its audit log path.
std::array<std::string, 2> expectedDirectLogPaths(std::string_view sessionLogPath);

// sessionLogPath is the path the program builds from the workspace folder.
bool reviewedEvidenceScopeStopReady(const std::optional<ReviewedEvidenceScope>& scope,
                                    std::string_view sessionLogPath);

// The no-write case (disposition "skip" and no kept lesson) or the
// selected-lesson case, checked against the primary lesson.
bool assetEvolutionStopReady(const std::optional<AssetEvolution>& evolution, std::string_view disposition,
                             const std::vector<PotentialLesson>& lessons, const HostFollowUp& followUp);

// Exactly "skip", "queue" or "record".
bool validDisposition(std::string_view disposition);

// The first check the normalized judgment fails, or empty text: it belongs
// to the session (or names none), gives a plain-language reason and a valid
// disposition, and its lessons are stop-ready for that disposition.
std::string auditJudgmentDiagnosticReason(const Judgment& j, std::string_view sessionID);

// The record says which stretch of which session log was reviewed: a log
// path and a sequence range, or else the first and last event ids.
bool auditRecordReviewedSliceStopReady(const AuditRecord& record);
// The record's closeout status is "accepted" or none (records written
// before there was one), in any case, with blanks around.
bool auditRecordAcceptedForReload(const AuditRecord& record);
// Whether a later event may take the judgment of the audit log's record
// back as the session's last one: both of the above.
bool reloadableAuditRecord(const AuditRecord& record);

}  // namespace tarnwell
