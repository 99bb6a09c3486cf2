#pragma once
// Root-turn bookkeeping and the mutators that move a turn's review along.
// They change the state in memory only; the caller persists it.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/state.h"

namespace tarnwell {

// "turn-%05d" of the index, an index of 0 or less counting as 1.
std::string rootTurnIDForPromptIndex(std::int64_t index);
// Opens a turn (without a prompt) when the state has none.
void ensureCurrentRootTurn(state& st);
// A prompt opens the next turn, or adopts a turn opened without a prompt.
void noteUserPromptSubmitted(state& st);

// The review was requested: one more Stop block, reserved and in progress.
void noteStopReviewRequest(state& st, std::string_view time);
// Undoes a request whose state could not be saved; the spent count stays.
void rollbackStopReviewRequest(state& st, std::string_view reason);
// The review is no longer in progress, for the reason given.
void noteStopReviewAbort(state& st, std::string_view reason);
// As noteStopReviewAbort, and the turn needs no review any more.
void noteStopReviewSkipped(state& st, std::string_view reason);
// Records why a further Stop of an already blocked turn was let through.
void noteStopReviewLimitDrop(state& st, std::string_view reason);
// True once the turn's Stop was blocked: at most one block per root turn.
bool stopReviewRequestLimitReached(const state& st);

}  // namespace tarnwell
