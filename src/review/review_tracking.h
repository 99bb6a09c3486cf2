#pragma once
// Recognising the review subagent, its launch call and its events, and the
// suppression action each event gets while a review runs.
#include <string>
#include <string_view>

#include "model/event.h"
#include "model/state.h"

namespace tarnwell {

// The suppression actions; an event that is no review activity gets none.
inline constexpr std::string_view kActionReviewStarted = "review-started";
inline constexpr std::string_view kActionReviewEnded = "review-ended";
inline constexpr std::string_view kActionEvidenceOmitted = "evidence-omitted";

// A "runSubagent" tool event (any case, trimmed).
bool isSubagentLaunchTool(const hookEvent& event);
// A "runSubagent" tool event that launches the review agent.
bool isExpectedSelfLearningLaunchTool(const hookEvent& event);
// The review is active and the event carries no agent id, or the review's.
bool eventMatchesActiveSelfLearningReview(const state& st, const hookEvent& event);
// The action for the event: the review agent's start and end, anything else
// the review agent or the active review does, or none.
std::string selfLearningSuppressionForEvent(const state& st, const hookEvent& event);
// The review agent started: the review is active and in progress.
void markSelfLearningReviewStarted(state& st, const hookEvent& event, std::string_view eventTime);
// The review agent ended: the review is completed for the turn.
void markSelfLearningReviewEnded(state& st, const hookEvent& event, std::string_view eventTime);
// The root agent's own Stop: no review runs any more, whether or not the
// review agent's end ever arrived.
void noteRootStopEndsSelfLearningReview(state& st);

// True unless the event belongs to the review or is the review's own launch.
bool sessionEvidenceCaptureAllowed(std::string_view suppressionAction, const hookEvent& event);

}  // namespace tarnwell
