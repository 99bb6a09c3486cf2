/*
 * Loads the session's saved state, then its judgment: the judgment pending in the state first, and
 * only when there is none the last reloadable judgment from the turn's audit log.
 */
#include "shell/session_load.h"

#include "base/text.h"
#include "logs/audit_reader.h"
#include "review/judgment_readiness.h"
#include "store/paths.h"
#include "store/state_file.h"

namespace tarnwell {

LoadedSession loadSessionStateAndJudgment(std::string_view root, std::string_view sessionID, bool withJudgment) {
    LoadedSession out;
    auto loaded = loadPersistedState(root, sessionID);
    if (!loaded) {
        out.Err = loaded.error();
        return out;
    }
    // No state saved yet gives neither a state nor an error.
    if (!*loaded) return out;
    out.State = std::move(**loaded);
    if (!withJudgment || isBlank(out.State->CurrentRootTurnID)) return out;
    if (out.State->PendingSemanticJudgment) {
        out.Judgment = out.State->PendingSemanticJudgment;
        return out;
    }
    auto reloaded = loadAuditMarkdownJudgment(auditLogPathForTurn(root, sessionID), sessionID, reloadableAuditRecord);
    // The state loaded above stays in the result beside this audit error.
    if (!reloaded) {
        out.Err = reloaded.error();
        return out;
    }
    out.Judgment = std::move(*reloaded);
    return out;
}

}  // namespace tarnwell
