#pragma once
// The transient review-request file handed to the review subagent, and the
// workspace-relative form of every path the review agent is given.
#include <string>
#include <string_view>

#include "store/error.h"

namespace tarnwell {

struct state;

struct selfLearningReviewRequest {
    std::string SessionID;
    std::string RootTurnID;
    std::string AgentType;
    std::string SessionLogPath;           // workspace-relative when inside the workspace
    std::string CopilotInstructionsPath;  // the same
    std::string RequestedAt;
    bool operator==(const selfLearningReviewRequest&) const = default;
};

// Two-space indented JSON, every key always written, one final line feed.
std::string marshalSelfLearningReviewRequest(const selfLearningReviewRequest& request);

// The path relative to the (trimmed) workspace when it lies inside it ("."
// for the workspace itself); any other path, and any path when the
// workspace is blank, comes back unchanged.
std::string workspaceRelativePath(std::string_view workspace, std::string_view path);

// Writes the session's review-request file (atomically, mode 0644) for the
// state's current root turn and gives its path.
Result<std::string> persistSelfLearningReviewRequest(std::string_view root, std::string_view workspace,
                                                     const state* st, std::string_view requestedAt);

// Removes the session's review-request file; a missing file is no error.
Status clearSelfLearningReviewRequest(std::string_view root, std::string_view sessionID);

// What the review agent is told at its start: read the request file first.
std::string selfLearningSubagentAdditionalContext(std::string_view workspace, std::string_view requestPath);

}  // namespace tarnwell
