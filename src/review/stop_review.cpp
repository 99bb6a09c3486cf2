#include "review/stop_review.h"

#include <algorithm>

#include "base/text.h"
#include "evidence/handoff.h"
#include "logs/session_handoff.h"
#include "review/closeout.h"
#include "review/log_trace.h"
#include "review/review_request.h"
#include "review/review_tracking.h"
#include "store/paths.h"
#include "store/root_turns.h"

namespace tarnwell {

namespace {

struct SpawnContractCheck {
    std::vector<SpawnContractViolation> Violations;  // empty when the turn may be reviewed
    std::string Message;                             // what the user sees instead of a review
};

constexpr std::string_view kSkipExchangeIncomplete =
    "Veskari skipped its final review for this response because the current exchange was not fully recorded.";
constexpr std::string_view kSkipNoEvidence =
    "Veskari skipped its final review for this response because no reviewable session evidence was available.";
constexpr std::string_view kSkipHandoffNotWritten =
    "Veskari skipped its final review for this response because the review evidence could not be recorded safely.";
constexpr std::string_view kSkipRequestNotWritten =
    "Veskari skipped its final review for this response because the review request could not be recorded safely.";
constexpr std::string_view kSkipReservationNotSaved =
    "Veskari skipped its final review for this response because the review state could not be recorded safely.";

// Writes the session log only: the gates save the state themselves, once
// they know what the Stop comes to.
Status appendHandoff(const StopReviewContext& ctx, const HookEvent& event, const State& st,
                     ArtifactTouches& touches) {
    return appendSessionLogRecordWithTrace(ctx.Root, ctx.SessionID, buildSessionHandoffRecord(st, event), touches);
}

// A captured judgment, a reserved review or a completed review waits for
// the closeout.
bool stopReviewCloseoutPending(const State& st) {
    return st.PendingSemanticJudgment.has_value() || st.ReviewRequestReservedForTurn || st.ReviewCompletedForTurn;
}

SpawnContractCheck stopReviewSpawnContractViolations(const State& st) {
    SpawnContractCheck check;
    if (isBlank(st.CurrentRootTurnID)) check.Violations.push_back(SpawnContractViolation::RootTurnIDEmpty);
    if (!st.CurrentRootTurnHasPrompt) check.Violations.push_back(SpawnContractViolation::NoUserPrompt);
    if (std::optional<SpawnContractViolation> reason = sessionEvidenceMissingReason(st)) {
        check.Violations.push_back(*reason);
    }
    if (!check.Violations.empty()) check.Message = spawnContractViolationUserMessage(check.Violations);
    return check;
}
}  // namespace

bool activeStopReviewGate(const HookEvent& event) { return event.StopHookActive.value_or(false); }

std::string spawnContractViolationUserMessage(const std::vector<SpawnContractViolation>& violations) {
    // A turn without its id, its prompt or a visible answer was not fully
    // recorded; any other shortfall leaves nothing to review.
    const bool exchangeIncomplete =
        std::any_of(violations.begin(), violations.end(), [](SpawnContractViolation v) {
            return v == SpawnContractViolation::RootTurnIDEmpty || v == SpawnContractViolation::NoUserPrompt ||
                   v == SpawnContractViolation::NoAssistantVisibleOutput;
        });
    return std::string(exchangeIncomplete ? kSkipExchangeIncomplete : kSkipNoEvidence);
}

std::string stopBlockReason(std::string_view root, std::string_view sessionID, std::string_view workspace) {
    return "Review session log " + workspaceRelativePath(workspace, sessionLogPathForTurn(root, sessionID)) +
           " with " + std::string(kReviewAgentName) + " using model " + quotedText(modelsPriority().front()) +
           " before completing this response then continue. The session log contains new events. Do not skip "
           "this as a duplicate.";
}

HandledEvent runStopReviewGates(const StopReviewContext& ctx, const HookEvent& event, State& st,
                                ArtifactTouches& touches) {
    const HookResponse proceed = continueResponse();

    // Smoke mode: only the handoff. Nothing here depends on the append,
    // so the state is saved first: a handoff is never in the log without
    // the state it came from.
    if (ctx.SmokeMode) {
        if (Status saved = ctx.Save(st); !saved) return handledWithStatus(proceed, saved);
        return handledWithStatus(proceed, appendHandoff(ctx, event, st, touches));
    }

    // The turn is done with.
    if (st.FinalizedForTurn) return handledWithStatus(proceed, ctx.Save(st));

    // A review was requested: close it out.
    if (stopReviewCloseoutPending(st)) {
        return finalizeSpentStopReview(ctx, st, touches);
    }

    // The host says this stop already follows a hook's block: never block it.
    if (activeStopReviewGate(event)) return handledWithStatus(proceed, ctx.Save(st));

    // At most one block per root turn.
    if (stopReviewRequestLimitReached(st)) {
        noteStopReviewLimitDrop(st, "review already requested for this turn \u2014 duplicate Stop dropped "
                                    "(stop_blocks_issued=" +
                                        std::to_string(st.StopBlocksIssuedForTurn) + ", max=1)");
        return handledWithStatus(proceed, ctx.Save(st));
    }

    // The spawn contract: a prompt, a request and a visible answer at least.
    if (SpawnContractCheck check = stopReviewSpawnContractViolations(st); !check.Violations.empty()) {
        std::vector<std::string> texts;
        for (SpawnContractViolation v : check.Violations) texts.emplace_back(spawnContractViolationText(v));
        noteStopReviewSkipped(st, joinedDiagnostics(texts));
        return handledWithStatus(continueResponseWithSystemMessage(check.Message), ctx.Save(st));
    }

    // The turn's handoff goes into the session log, reviewed or not. The
    // state is saved once, by the gate that decides the Stop.
    if (Status appended = appendHandoff(ctx, event, st, touches); !appended) {
        noteStopReviewSkipped(st, "session log Stop handoff could not be written before Stop closeout: " +
                                      appended.error().message);
        (void)ctx.Save(st);  // the handoff's error is the one reported
        return {continueResponseWithSystemMessage(kSkipHandoffNotWritten), appended.error()};
    }

    // Review frequency and the session's review budget.
    if (!reviewFrequencyAllowsStopReview(st, ctx.Settings)) {
        noteStopReviewSkipped(st, reviewFrequencySkipReason(st, ctx.Settings));
        return handledWithStatus(proceed, ctx.Save(st));
    }
    if (!reviewBudgetAllowsStopReview(st, ctx.Settings)) {
        noteStopReviewSkipped(st, reviewBudgetSkipReason(st, ctx.Settings));
        return handledWithStatus(proceed, ctx.Save(st));
    }

    // The review request the review agent reads first.
    if (auto request = persistSelfLearningReviewRequest(ctx.Root, ctx.Workspace, st, ctx.EventTime); !request) {
        noteStopReviewSkipped(st, "review request contract could not be written before Stop closeout: " +
                                      request.error().message);
        (void)ctx.Save(st);  // the request's error is the one reported
        return {continueResponseWithSystemMessage(kSkipRequestNotWritten), request.error()};
    }

    // Reserve the review and spend it.
    noteStopReviewRequest(st, ctx.EventTime);
    st.ReviewsSpentThisSession = countedOnceMore(st.ReviewsSpentThisSession);

    // A reservation that cannot be saved is taken back, request file too;
    // the review stays spent.
    if (Status saved = ctx.Save(st); !saved) {
        rollbackStopReviewRequest(st, "review request state could not be persisted after handoff write: " +
                                          saved.error().message);
        // The failed save is the error reported; the rollback's own steps
        // are tried as well as they go.
        (void)clearSelfLearningReviewRequest(ctx.Root, ctx.SessionID);
        (void)ctx.Save(st);
        return {continueResponseWithSystemMessage(kSkipReservationNotSaved), saved.error()};
    }

    // Block once, pointing the agent at the session log and the reviewer.
    return {blockStopResponse(stopBlockReason(ctx.Root, ctx.SessionID, ctx.Workspace)), std::nullopt};
}

}  // namespace tarnwell
