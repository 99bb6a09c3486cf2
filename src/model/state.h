/*
 * Declares the session record and one fields() list that pairs each member with its JSON key, so
 * any visitor V handed to fields() meets every member under one name, in one fixed order. Counters
 * are 64-bit, and countedOnceMore gives a stored counter its next value, holding at the largest
 * value instead of overflowing.
 */
#pragma once
// The per-session state: everything the program remembers about a session
// between hook events, saved as the session's state file.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "json/fields.h"
#include "model/judgment.h"
#include "model/turn_evidence.h"

namespace tarnwell {

struct State {
    std::string SessionID;
    std::string CWD;
    std::string StartedAt;
    std::string LastEventAt;
    bool MidSessionJoin = false;
    // Leaving this empty (nullopt) is distinct from holding evidence whose members are all empty,
    // and operator== tells the two apart.
    std::optional<SessionTurnEvidence> TurnEvidence;
    std::optional<Judgment> PendingSemanticJudgment;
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
    // Compares member by member: any one differing field, including whether an optional is
    // present, makes two states unequal.
    bool operator==(const State&) const = default;
};

// A stored count raised by one. The count comes from the state file and may
// hold any number: the largest one stays as it is rather than overflow.
inline std::int64_t countedOnceMore(std::int64_t count) {
    // With count 7 this returns 8. With the int64 maximum it returns the maximum itself, since
    // adding one there would be signed overflow, which is undefined behaviour.
    return count < std::numeric_limits<std::int64_t>::max() ? count + 1 : count;
}

// R is constrained by json::recordOf<State>, so the same key list serves each V that walks a
// State. Renaming a key here changes the key V sees for that member.
template <class V, json::recordOf<State> R>
void fields(V& v, R& r) {
    // Only these four members are passed json::Omit::Never; every later member takes the visitor's
    // default omission rule.
    v("session_id", r.SessionID, json::Omit::Never);
    v("cwd", r.CWD, json::Omit::Never);
    v("started_at", r.StartedAt, json::Omit::Never);
    v("last_event_at", r.LastEventAt, json::Omit::Never);
    v("mid_session_join", r.MidSessionJoin);
    v("turn_evidence", r.TurnEvidence);
    v("pending_semantic_judgment", r.PendingSemanticJudgment);
    v("user_prompt_index", r.UserPromptIndex);
    v("current_root_turn_id", r.CurrentRootTurnID);
    v("current_root_turn_has_prompt", r.CurrentRootTurnHasPrompt);
    v("review_request_reserved_for_turn", r.ReviewRequestReservedForTurn);
    v("review_in_progress", r.ReviewInProgress);
    v("review_completed_for_turn", r.ReviewCompletedForTurn);
    v("stop_blocks_issued_for_turn", r.StopBlocksIssuedForTurn);
    v("self_learning_invocations_started_for_turn", r.SelfLearningInvocationsStartedForTurn);
    v("finalized_for_turn", r.FinalizedForTurn);
    v("debug_transcript_path", r.DebugTranscriptPath);
    v("debug_transcript_last_event_id", r.DebugTranscriptLastEventID);
    v("self_learning_review_active", r.SelfLearningReviewActive);
    v("self_learning_agent_id", r.SelfLearningAgentID);
    v("self_learning_review_started_at", r.SelfLearningReviewStartedAt);
    v("self_learning_review_ended_at", r.SelfLearningReviewEndedAt);
    v("stop_review_last_request_reason", r.StopReviewLastRequestReason);
    v("stop_review_last_requested_at", r.StopReviewLastRequestedAt);
    v("stop_review_abort_reason", r.StopReviewAbortReason);
    v("reviews_spent_this_session", r.ReviewsSpentThisSession);
}

}  // namespace tarnwell
