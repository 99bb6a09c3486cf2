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
void ensureCurrentRootTurn(State& st);
// A prompt opens the next turn, or adopts a turn opened without a prompt.
void noteUserPromptSubmitted(State& st);

// The review was requested: one more Stop block, reserved and in progress.
void noteStopReviewRequest(State& st, std::string_view time);
// Undoes a request whose state could not be saved; the spent count stays.
void rollbackStopReviewRequest(State& st, std::string_view reason);
// The review is no longer in progress, for the reason given.
void noteStopReviewAbort(State& st, std::string_view reason);
// As noteStopReviewAbort, and the turn needs no review any more.
void noteStopReviewSkipped(State& st, std::string_view reason);
// Records why a further Stop of an already blocked turn was let through.
void noteStopReviewLimitDrop(State& st, std::string_view reason);
// True once the turn's Stop was blocked: at most one block per root turn.
bool stopReviewRequestLimitReached(const State& st);

}  // namespace tarnwell
