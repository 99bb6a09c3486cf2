#pragma once
// The per-session state: everything the program remembers about a session
// between hook events, saved as the session's state file.
#include <cstdint>
#include <optional>
#include <string>

#include "model/judgment.h"
#include "model/turn_evidence.h"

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

}  // namespace tarnwell
