#pragma once
// The per-session state file: the record, its JSON form, loading with one
// re-read of a blank file, atomic saving, root-turn bookkeeping and the
// small mutators that move a turn's review along.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "evidence/evidence_records.h"
#include "records/judgment.h"
#include "runtime/event.h"
#include "store/error.h"

namespace tarnwell {

struct state {
    std::string SessionID;
    std::string CWD;
    std::string StartedAt;
    std::string LastEventAt;
    bool MidSessionJoin = false;
    std::optional<sessionTurnEvidence> TurnEvidence;
    std::optional<judgment> PendingSemanticJudgment;
    std::int64_t UserPromptIndex = 0;
    std::string CurrentRootTurnID;
    bool CurrentRootTurnHasPrompt = false;
    bool ReviewRequestReservedForTurn = false;
    bool ReviewInProgress = false;
    bool ReviewCompletedForTurn = false;
    std::int64_t StopBlocksIssuedForTurn = 0;
    std::int64_t SelfLearningInvocationsStartedForTurn = 0;
    bool FinalizedForTurn = false;
    std::string DebugTranscriptPath;
    std::string DebugTranscriptLastEventID;
    bool SelfLearningReviewActive = false;
    std::string SelfLearningAgentID;
    std::string SelfLearningReviewStartedAt;
    std::string SelfLearningReviewEndedAt;
    std::string StopReviewLastRequestReason;
    std::string StopReviewLastRequestedAt;
    std::string StopReviewAbortReason;
    std::int64_t ReviewsSpentThisSession = 0;
    bool operator==(const state&) const = default;
};

// JSON form: two-space indentation, keys in declared order, one final line feed.
std::string marshalState(const state& st);
Result<state> parseState(std::string_view bytes);

Result<std::optional<state>> loadPersistedState(std::string_view root, std::string_view sessionID);
Status persistState(std::string_view root, const state* st);

// A state can come back together with an error: when the audit log cannot
// be read for the judgment, the state that did load is still the session's.
struct loadedSession {
    std::optional<state> State;
    std::optional<judgment> Judgment;  // never beside an error
    std::optional<Error> Err;
};
// The state, and for a state with a root turn its pending judgment, else the
// last judgment of the audit log that may be reloaded. The judgment serves
// only the debug record: without withJudgment nothing but the state file is
// read, so an event that writes no debug record never pays for reading a
// long audit log. The state and any state error are the same either way.
loadedSession loadSessionStateAndJudgment(std::string_view root, std::string_view sessionID,
                                          bool withJudgment = true);

state newState(const hookEvent& event);

std::string rootTurnIDForPromptIndex(std::int64_t index);
void setCurrentRootTurn(state* st, std::int64_t index, bool hasPrompt);
void resetCurrentRootTurnState(state* st);
void ensureCurrentRootTurn(state* st);
void noteUserPromptSubmitted(state* st);

void noteStopReviewRequest(state& st, std::string_view time);
void rollbackStopReviewRequest(state& st, std::string_view reason);
void noteStopReviewAbort(state& st, std::string_view reason);
void noteStopReviewSkipped(state& st, std::string_view reason);
void noteStopReviewLimitDrop(state& st, std::string_view reason);
bool stopReviewRequestLimitReached(const state& st);

}  // namespace tarnwell
