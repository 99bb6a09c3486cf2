#pragma once
// Recognising the review subagent, its launch call and its events, and the
// suppression action each event gets while a review runs.
#include <string>
#include <string_view>

#include "model/event.h"
#include "model/state.h"

namespace tarnwell {

// The suppression actions; an event that is no review activity gets None.
enum class ReviewAction {
    None,
    ReviewStarted,
    ReviewEnded,
    EvidenceOmitted,
};

// A "runSubagent" tool event (any case, trimmed).
bool isSubagentLaunchTool(const HookEvent& event);
// A "runSubagent" tool event that launches the review agent.
bool isExpectedSelfLearningLaunchTool(const HookEvent& event);
// The review is active and the event carries no agent id, or the review's.
bool eventMatchesActiveSelfLearningReview(const State& st, const HookEvent& event);
// The action for the event: the review agent's start and end, anything else
// the review agent or the active review does, or none.
ReviewAction selfLearningSuppressionForEvent(const State& st, const HookEvent& event);
// The review agent started: the review is active and in progress.
void markSelfLearningReviewStarted(State& st, const HookEvent& event, std::string_view eventTime);
// The review agent ended: the review is completed for the turn.
void markSelfLearningReviewEnded(State& st, const HookEvent& event, std::string_view eventTime);
// The root agent's own Stop: no review runs any more, whether or not the
// review agent's end ever arrived.
void noteRootStopEndsSelfLearningReview(State& st);

// True unless the event belongs to the review or is the review's own launch.
bool sessionEvidenceCaptureAllowed(ReviewAction suppressionAction, const HookEvent& event);

}  // namespace tarnwell
