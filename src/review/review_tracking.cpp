#include "review/review_tracking.h"

#include "base/text.h"
#include "base/utf8.h"
#include "json/value.h"
#include "model/state.h"

namespace tarnwell {

namespace {

constexpr std::string_view kLaunchToolName = "runSubagent";

std::string toolName(const HookEvent& event) { return trimmed(event.ToolName); }

// The launch call's own argument: the tool input is the tool's, untyped.
std::string requestedSubagentName(const HookEvent& event) {
    if (!event.ToolInput.isObject()) return {};
    return trimmed(stringValue(event.ToolInput, "agentName"));
}

std::string eventAgentID(const HookEvent& event) { return trimmed(event.AgentID); }

std::string eventAgentType(const HookEvent& event) { return trimmed(event.AgentType); }

bool isSelfLearningAgentEvent(const HookEvent& event) {
    return equalFold(eventAgentType(event), kReviewAgentName);
}

}  // namespace

bool isSubagentLaunchTool(const HookEvent& event) { return equalFold(toolName(event), kLaunchToolName); }

bool isExpectedSelfLearningLaunchTool(const HookEvent& event) {
    return isSubagentLaunchTool(event) && equalFold(requestedSubagentName(event), kReviewAgentName);
}

bool eventMatchesActiveSelfLearningReview(const State& st, const HookEvent& event) {
    if (!st.SelfLearningReviewActive) return false;
    std::string id = eventAgentID(event);
    return id.empty() || st.SelfLearningAgentID.empty() || st.SelfLearningAgentID == id;
}

ReviewAction selfLearningSuppressionForEvent(const State& st, const HookEvent& event) {
    // An event without a name is nobody's; one of a name the program does
    // not handle may still be the review agent's.
    if (event.Name.empty()) return ReviewAction::None;
    const HookEventName name = event.Kind;
    bool reviewAgent = isSelfLearningAgentEvent(event);
    if (name == HookEventName::SubagentStart && reviewAgent) return ReviewAction::ReviewStarted;
    bool matchesActive = eventMatchesActiveSelfLearningReview(st, event);
    if (name == HookEventName::SubagentStop && (reviewAgent || matchesActive)) return ReviewAction::ReviewEnded;
    if (reviewAgent) return ReviewAction::EvidenceOmitted;
    if (!matchesActive) return ReviewAction::None;
    switch (name) {
        case HookEventName::UserPromptSubmit:
        case HookEventName::PreToolUse:
        case HookEventName::PostToolUse:
        case HookEventName::PreCompact:
        case HookEventName::SubagentStart:
        case HookEventName::SubagentStop: return ReviewAction::EvidenceOmitted;
        case HookEventName::SessionStart:
        case HookEventName::Stop:
        case HookEventName::Other: break;
    }
    return ReviewAction::None;
}

void markSelfLearningReviewStarted(State& st, const HookEvent& event, std::string_view eventTime) {
    if (st.SelfLearningInvocationsStartedForTurn <= 0) st.SelfLearningInvocationsStartedForTurn += 1;
    st.SelfLearningReviewActive = true;
    st.ReviewInProgress = true;
    st.SelfLearningAgentID = eventAgentID(event);
    st.SelfLearningReviewStartedAt = std::string(eventTime);
    st.SelfLearningReviewEndedAt.clear();
}

void markSelfLearningReviewEnded(State& st, const HookEvent& event, std::string_view eventTime) {
    if (st.SelfLearningAgentID.empty()) st.SelfLearningAgentID = eventAgentID(event);
    st.SelfLearningReviewActive = false;
    st.ReviewInProgress = false;
    st.ReviewCompletedForTurn = true;
    st.SelfLearningReviewEndedAt = std::string(eventTime);
}

void noteRootStopEndsSelfLearningReview(State& st) {
    // The root agent waits for its subagents, so by its Stop the review is
    // over even when its SubagentStop never came (the user cancelled, or the
    // end's save failed or was overwritten by an overlapping event). Left
    // marked active, the review would keep every later prompt of the
    // session out as review activity: no turn would open again. Nothing
    // else changes: the review did not complete, and the closeout still
    // sees what was reserved and started.
    st.SelfLearningReviewActive = false;
}

bool sessionEvidenceCaptureAllowed(ReviewAction suppressionAction, const HookEvent& event) {
    return suppressionAction == ReviewAction::None && !isExpectedSelfLearningLaunchTool(event);
}

}  // namespace tarnwell
