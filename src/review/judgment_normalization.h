#pragma once
// The review subagent's answer is trusted in nothing. Before the closeout
// records it, a copy is bound to the session and the current root turn and
// brought to the program's own invariants: canonical lesson targets, the
// program's own log paths in the reviewed evidence scope, an asset
// evolution and host follow-up that agree with the no-write case or with
// the selected lesson. Each deviation is fixed silently, fixed with a note
// in the judgment's telemetry, or fixed and reported as a diagnostic, which
// keeps the root turn from being finalized.
//
// The normalization reads nothing and writes nothing: what it needs of the
// session log, the closeout scanned before it, and the time is the
// closeout's.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logs/session_log.h"
#include "model/judgment.h"
#include "model/state.h"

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

struct NormalizedJudgment {
    AuditRecord Record;                    // the judgment record, carrying the normalized judgment
    std::vector<std::string> Diagnostics;  // each one keeps the turn unfinalized
};

// What the closeout knows before it writes anything.
struct CloseoutFindings {
    std::string SessionLogPath;                // the session's own log, as the program builds its path
    std::optional<SessionLogScan> SessionLog;  // that log's scan; none when it could not be read
    std::string Now;                           // the closeout's time, in the program's timestamp form
};

// Normalizes a copy of the judgment for the state's session and root turn
// and builds its audit record. Never fails; changes no argument.
NormalizedJudgment finalizeHelperOwnedJudgment(const State& st, const Judgment& answer, const CloseoutFindings& found);

}  // namespace tarnwell
