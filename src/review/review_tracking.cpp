#include "review/review_tracking.h"

#include "base/text.h"
#include "base/utf8.h"
#include "json/value.h"
#include "model/state.h"

namespace tarnwell {

namespace {

constexpr std::string_view kLaunchToolName = "runSubagent";

std::string toolName(const hookEvent& event) { return trimmed(stringValue(event, "tool_name")); }

std::string requestedSubagentName(const hookEvent& event) {
    const json::Value* input = event.find("tool_input");
    if (input == nullptr || !input->isObject()) return {};
    return trimmed(stringValue(*input, "agentName"));
}

std::string eventAgentID(const hookEvent& event) { return trimmed(stringValue(event, "agent_id")); }

std::string eventAgentType(const hookEvent& event) { return trimmed(stringValue(event, "agent_type")); }

bool isSelfLearningAgentEvent(const hookEvent& event) {
    return equalFold(eventAgentType(event), kReviewAgentName);
}

}  // namespace

bool isSubagentLaunchTool(const hookEvent& event) { return equalFold(toolName(event), kLaunchToolName); }

bool isExpectedSelfLearningLaunchTool(const hookEvent& event) {
    return isSubagentLaunchTool(event) && equalFold(requestedSubagentName(event), kReviewAgentName);
}

bool eventMatchesActiveSelfLearningReview(const state& st, const hookEvent& event) {
    if (!st.SelfLearningReviewActive) return false;
    std::string id = eventAgentID(event);
    return id.empty() || st.SelfLearningAgentID.empty() || st.SelfLearningAgentID == id;
}

std::string selfLearningSuppressionForEvent(const state& st, const hookEvent& event) {
    std::string name = stringValue(event, "hook_event_name");
    if (name.empty()) return {};
    bool reviewAgent = isSelfLearningAgentEvent(event);
    if (name == "SubagentStart" && reviewAgent) return std::string(kActionReviewStarted);
    bool matchesActive = eventMatchesActiveSelfLearningReview(st, event);
    if (name == "SubagentStop" && (reviewAgent || matchesActive)) return std::string(kActionReviewEnded);
    if (reviewAgent) return std::string(kActionEvidenceOmitted);
    if (matchesActive && (name == "UserPromptSubmit" || name == "PreToolUse" || name == "PostToolUse" ||
                          name == "PreCompact" || name == "SubagentStart" || name == "SubagentStop")) {
        return std::string(kActionEvidenceOmitted);
    }
    return {};
}

void markSelfLearningReviewStarted(state& st, const hookEvent& event, std::string_view eventTime) {
    if (st.SelfLearningInvocationsStartedForTurn <= 0) st.SelfLearningInvocationsStartedForTurn += 1;
    st.SelfLearningReviewActive = true;
    st.ReviewInProgress = true;
    st.SelfLearningAgentID = eventAgentID(event);
    st.SelfLearningReviewStartedAt = std::string(eventTime);
    st.SelfLearningReviewEndedAt.clear();
}

void markSelfLearningReviewEnded(state& st, const hookEvent& event, std::string_view eventTime) {
    if (st.SelfLearningAgentID.empty()) st.SelfLearningAgentID = eventAgentID(event);
    st.SelfLearningReviewActive = false;
    st.ReviewInProgress = false;
    st.ReviewCompletedForTurn = true;
    st.SelfLearningReviewEndedAt = std::string(eventTime);
}

void noteRootStopEndsSelfLearningReview(state& st) {
    // The root agent waits for its subagents, so by its Stop the review is
    // over even when its SubagentStop never came (the user cancelled, or the
    // end's save failed or was overwritten by an overlapping event). Left
    // marked active, the review would keep every later prompt of the
    // session out as review activity: no turn would open again. Nothing
    // else changes: the review did not complete, and the closeout still
    // sees what was reserved and started.
    st.SelfLearningReviewActive = false;
}

bool sessionEvidenceCaptureAllowed(std::string_view suppressionAction, const hookEvent& event) {
    return suppressionAction.empty() && !isExpectedSelfLearningLaunchTool(event);
}

}  // namespace tarnwell
