#pragma once
// Recognising the review subagent, its launch call and its events, and the
// suppression action each event gets while a review runs.
#include <string>
#include <string_view>

#include "model/event.h"

namespace tarnwell {

struct state;

inline constexpr std::string_view kLaunchToolName = "runSubagent";

inline constexpr std::string_view kActionReviewStarted = "review-started";
inline constexpr std::string_view kActionReviewEnded = "review-ended";
inline constexpr std::string_view kActionEvidenceOmitted = "evidence-omitted";

// Event accessors shared with the dispatcher.
std::string toolName(const hookEvent& event);
std::string requestedSubagentName(const hookEvent& event);
std::string eventAgentID(const hookEvent& event);
std::string eventAgentType(const hookEvent& event);

bool isSelfLearningAgentEvent(const hookEvent& event);
bool isSubagentLaunchTool(const hookEvent& event);
bool isExpectedSelfLearningLaunchTool(const hookEvent& event);
bool eventMatchesActiveSelfLearningReview(const state& st, const hookEvent& event);
std::string selfLearningSuppressionForEvent(const state& st, const hookEvent& event);
void markSelfLearningReviewStarted(state& st, const hookEvent& event, std::string_view eventTime);
void markSelfLearningReviewEnded(state& st, const hookEvent& event, std::string_view eventTime);

// True unless the event belongs to the review or is the review's own launch.
bool sessionEvidenceCaptureAllowed(std::string_view suppressionAction, const hookEvent& event);

}  // namespace tarnwell
