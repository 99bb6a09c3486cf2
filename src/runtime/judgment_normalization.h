#pragma once
// The review subagent's answer is trusted in nothing. Before the closeout
// records it, a copy is bound to the session and the current root turn and
// brought to the program's own invariants: canonical lesson targets, the
// program's own log paths in the reviewed evidence scope, an asset
// evolution and host follow-up that agree with the no-write case or with
// the selected lesson. Each deviation is fixed silently, fixed with a note
// in the judgment's telemetry, or fixed and reported as a diagnostic, which
// keeps the root turn from being finalized.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/judgment.h"
#include "store/state.h"

namespace tarnwell {

inline constexpr std::string_view kReviewGatedRoute = "update-copilot-instructions";
inline constexpr std::string_view kDelegatedNoWriteReason = "lesson write delegated to root agent";
inline constexpr std::string_view kReviewGatedSummary =
    "Before completing this visible response you must write, refine, or remove the selected semantic lesson "
    "content inside the Veskari managed lesson block in .github/copilot-instructions.md.";
// The line an answer that selects a lesson ends with: the root agent acts on it.
inline constexpr std::string_view kLessonWriteDirectiveLine =
    "REQUIRED: Before continuing you must write, refine, or remove the selected semantic lesson content inside "
    "the Veskari managed lesson block in .github/copilot-instructions.md.";
inline constexpr std::string_view kDefaultEvidenceSummary =
    "Veskari reviewed the current root-turn session log directly while self-learning execution evidence remained "
    "suppressed at the source.";
inline constexpr std::string_view kTargetNormalizationOutcome = "lesson-selected-with-target-normalization";

struct normalizedJudgment {
    auditRecord Record;                    // the judgment record, carrying the normalized judgment
    std::vector<std::string> Diagnostics;  // each one keeps the turn unfinalized
};

// Normalizes a copy of the judgment for the state's session and root turn
// and builds its audit record. Never fails; changes neither argument.
normalizedJudgment finalizeHelperOwnedJudgment(std::string_view root, const state& st, const judgment& answer);

// The judgment record of an "accepted" or "invalid" closeout, without its
// status and reason: the reviewed slice is read from the session log the
// judgment's scope names, before the closeout empties or cuts it back.
auditRecord buildAuditRecord(const state& st, const judgment& j);

// The program's own scope for the session log path; the answer's evidence
// summary is kept when it has one.
reviewedEvidenceScope helperOwnedReviewedEvidenceScope(std::string_view sessionLogPath,
                                                       const std::optional<reviewedEvidenceScope>& answered);

template <class T>
struct keptOrReplaced {
    T Value;
    bool Kept = false;  // false: the answer's was replaced by the program's own
};

// The answer's scope when it is stop-ready for the session log path (bound
// to that path), else the program's own.
keptOrReplaced<reviewedEvidenceScope> mergedReviewedEvidenceScope(
    std::string_view sessionLogPath, const std::optional<reviewedEvidenceScope>& answered);

struct assetCloseout {
    std::optional<assetEvolution> AssetEvolution;
    std::optional<hostFollowUp> HostFollowUp;
};

assetEvolution defaultNoWriteAssetEvolution(std::string_view reason);
hostFollowUp defaultNoWriteHostFollowUp(std::string_view reason);
assetEvolution defaultReviewGatedAssetEvolution(const potentialLesson& lesson);
hostFollowUp defaultReviewGatedHostFollowUp(const potentialLesson& lesson);

// The answer's asset evolution and host follow-up when they agree with the
// no-write case, else the no-write defaults for the reason.
keptOrReplaced<assetCloseout> preservedNoWriteCloseout(const std::optional<assetEvolution>& evolution,
                                                       const std::optional<hostFollowUp>& followUp,
                                                       std::string_view noWriteReason);

// The answer's asset evolution and host follow-up when they agree with the
// primary valid lesson (a follow-up without a completion time gets the
// current one), else the review-gated defaults. validLessons is not empty.
keptOrReplaced<assetCloseout> preservedSelectedLessonCloseout(const std::optional<assetEvolution>& evolution,
                                                              const std::optional<hostFollowUp>& followUp,
                                                              std::string_view disposition,
                                                              const std::vector<potentialLesson>& validLessons);

struct selectedLessonCheck {
    std::vector<potentialLesson> Valid;    // kept lessons with text, aimed at the instructions file
    std::vector<std::string> Notes;        // go into the telemetry
    std::vector<std::string> Diagnostics;  // go to the closeout
};
selectedLessonCheck structurallyValidSelectedLessons(const std::vector<potentialLesson>& lessons);

// The lessons to store: others unchanged, kept ones aimed at the
// instructions file, kept ones without text dropped. validLessons is not
// empty.
std::vector<potentialLesson> canonicalizedPotentialLessonsForPersistence(
    const std::vector<potentialLesson>& lessons, const std::vector<potentialLesson>& validLessons);

// Lesson, refined lesson, target and decision, trimmed, joined with NUL.
std::string lessonPersistenceKey(const potentialLesson& lesson);

// A note when an answer that selects a lesson does not end with the
// directive line; empty text otherwise.
std::string selectedLessonWriteDirectiveWarning(std::string_view rawPayload, std::string_view disposition);

// Whether the payload's last non-blank line, trimmed, is exactly the line.
bool rawPayloadEndsWithExactLine(std::string_view rawPayload, std::string_view line);

}  // namespace tarnwell
