/*
 * Keeps a State's current root turn and its per-turn review fields consistent. Opening a turn sets
 * the prompt index and the id derived from it, and clears every per-turn field. The note functions
 * then move the turn through a request, a rollback, an abort, a skip or a drop at the limit, each
 * setting only the fields that step concerns.
 */
#include "store/root_turns.h"

#include <cstdio>

#include "base/text.h"

namespace tarnwell {

namespace {

// UserPromptIndex and ReviewsSpentThisSession are not cleared, since they span the session;
// CurrentRootTurnHasPrompt is set by the caller afterwards.
void resetCurrentRootTurnState(State& st) {
    st.TurnEvidence.reset();
    st.PendingSemanticJudgment.reset();
    st.ReviewRequestReservedForTurn = false;
    st.ReviewInProgress = false;
    st.ReviewCompletedForTurn = false;
    st.FinalizedForTurn = false;
    st.SelfLearningReviewActive = false;
    st.StopBlocksIssuedForTurn = 0;
    st.SelfLearningInvocationsStartedForTurn = 0;
    st.SelfLearningAgentID.clear();
    st.SelfLearningReviewStartedAt.clear();
    st.SelfLearningReviewEndedAt.clear();
    st.StopReviewLastRequestReason.clear();
    st.StopReviewLastRequestedAt.clear();
    st.StopReviewAbortReason.clear();
}

void setCurrentRootTurn(State& st, std::int64_t index, bool hasPrompt) {
    // Raises 0 or less to 1, the same rule rootTurnIDForPromptIndex applies, so the stored index
    // and the id agree.
    st.UserPromptIndex = index <= 0 ? 1 : index;
    st.CurrentRootTurnID = rootTurnIDForPromptIndex(st.UserPromptIndex);
    resetCurrentRootTurnState(st);
    st.CurrentRootTurnHasPrompt = hasPrompt;
}

}  // namespace

std::string rootTurnIDForPromptIndex(std::int64_t index) {
    if (index <= 0) index = 1;
    char buf[32];
    // Pads to at least five digits: 7 gives "turn-00007" and 123456 gives "turn-123456"; the
    // 32-byte buffer fits any 64-bit value.
    std::snprintf(buf, sizeof buf, "turn-%05lld", static_cast<long long>(index));
    return buf;
}

void ensureCurrentRootTurn(State& st) {
    if (!isBlank(st.CurrentRootTurnID)) return;
    setCurrentRootTurn(st, st.UserPromptIndex, false);
}

void noteUserPromptSubmitted(State& st) {
    // There are three cases. No turn opens turn 1. A turn that already has a prompt opens the next
    // index. A turn opened without a prompt is adopted at its own index, which keeps its review
    // fields but clears FinalizedForTurn.
    if (isBlank(st.CurrentRootTurnID)) {
        setCurrentRootTurn(st, 1, true);
    } else if (st.CurrentRootTurnHasPrompt) {
        setCurrentRootTurn(st, countedOnceMore(st.UserPromptIndex), true);
    } else {
        st.CurrentRootTurnHasPrompt = true;
        st.FinalizedForTurn = false;
    }
}

void noteStopReviewRequest(State& st, std::string_view time) {
    st.StopBlocksIssuedForTurn = countedOnceMore(st.StopBlocksIssuedForTurn);
    st.ReviewRequestReservedForTurn = true;
    st.ReviewInProgress = true;
    st.FinalizedForTurn = false;
    st.StopReviewLastRequestReason = "stop-review-request";
    st.StopReviewLastRequestedAt = std::string(time);
    st.StopReviewAbortReason.clear();
}

void rollbackStopReviewRequest(State& st, std::string_view reason) {
    // Lowering the count below its limit lets stopReviewRequestLimitReached allow another block;
    // ReviewsSpentThisSession is left alone.
    if (st.StopBlocksIssuedForTurn > 0) st.StopBlocksIssuedForTurn -= 1;
    st.ReviewRequestReservedForTurn = false;
    st.ReviewInProgress = false;
    st.StopReviewLastRequestReason.clear();
    st.StopReviewLastRequestedAt.clear();
    st.StopReviewAbortReason = std::string(reason);
    st.FinalizedForTurn = false;
}

void noteStopReviewAbort(State& st, std::string_view reason) {
    st.ReviewInProgress = false;
    st.StopReviewAbortReason = std::string(reason);
}

void noteStopReviewSkipped(State& st, std::string_view reason) {
    noteStopReviewAbort(st, reason);
    // Unlike an abort, a skip marks the turn finalized.
    st.FinalizedForTurn = true;
}

void noteStopReviewLimitDrop(State& st, std::string_view reason) { st.StopReviewAbortReason = std::string(reason); }

bool stopReviewRequestLimitReached(const State& st) { return st.StopBlocksIssuedForTurn > 0; }

}  // namespace tarnwell
