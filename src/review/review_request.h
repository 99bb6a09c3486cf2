#pragma once
// The transient review-request file handed to the review subagent, and the
// workspace-relative form of every path the review agent is given.
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/fields.h"
#include "model/state.h"

namespace tarnwell {

struct SelfLearningReviewRequest {
    std::string SessionID;
    std::string RootTurnID;
    std::string AgentType;
    std::string SessionLogPath;           // workspace-relative when inside the workspace
    std::string CopilotInstructionsPath;  // the same
    std::string RequestedAt;
    bool operator==(const SelfLearningReviewRequest&) const = default;
};

template <class V, json::recordOf<SelfLearningReviewRequest> R>
void fields(V& v, R& r) {
    v("session_id", r.SessionID, json::Omit::Never);
    v("root_turn_id", r.RootTurnID, json::Omit::Never);
    v("agent_type", r.AgentType, json::Omit::Never);
    v("session_log_path", r.SessionLogPath, json::Omit::Never);
    v("copilot_instructions_path", r.CopilotInstructionsPath, json::Omit::Never);
    v("requested_at", r.RequestedAt, json::Omit::Never);
}

// The path relative to the (trimmed) workspace when it lies inside it ("."
// for the workspace itself); any other path, and any path when the
// workspace is blank, comes back unchanged.
std::string workspaceRelativePath(std::string_view workspace, std::string_view path);

// Writes the session's review-request file (atomically, mode 0644) for the
// state's current root turn and gives its path; a state without a session
// id or a root turn is an error.
Result<std::string> persistSelfLearningReviewRequest(std::string_view root, std::string_view workspace,
                                                     const State& st, std::string_view requestedAt);

// Removes the session's review-request file; a missing file is no error.
Status clearSelfLearningReviewRequest(std::string_view root, std::string_view sessionID);

// What the review agent is told at its start: read the request file first.
std::string selfLearningSubagentAdditionalContext(std::string_view workspace, std::string_view requestPath);

}  // namespace tarnwell
