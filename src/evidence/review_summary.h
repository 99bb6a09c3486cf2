#pragma once
// What one hook event adds to the root turn: the transcript events its read
// kept and the event's own fields, gathered into one summary.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "evidence/hook_values.h"
#include "evidence/transcript_records.h"
#include "json/value.h"

namespace tarnwell {

struct ToolExecutionSummary {
    std::string ToolCallID;
    std::string Name;
    bool Requested = false;
    bool Started = false;
    bool Completed = false;
    std::optional<bool> Success;
    json::Value Arguments;  // bounded; null when absent
    std::string Result;
    std::string Error;
    bool operator==(const ToolExecutionSummary&) const = default;
};

struct SubagentSummary {
    std::string AgentID;
    std::string AgentType;
    std::string Event;
    std::optional<bool> StopHookActive;
    bool operator==(const SubagentSummary&) const = default;
};

struct DerivedReviewSummary {
    std::vector<std::string> UserRequests;
    std::vector<std::string> AssistantResponses;
    std::vector<ToolExecutionSummary> ToolExecutions;
    std::vector<SubagentSummary> SubagentEvents;
    std::vector<ToolExecutionSummary> FailedOrIncompleteTools;
    std::vector<std::string> LoopRiskSignals;
    std::string FinalObservableAssistantMessage;
    std::vector<std::string> DurableWritesOrChangedFiles;
    std::vector<std::string> UsefulReferences;
    std::vector<std::string> ReasoningText;
    bool operator==(const DerivedReviewSummary&) const = default;
};

// Nothing when the event contributes nothing.
std::optional<DerivedReviewSummary> buildDebugDerivedReviewSummary(const TranscriptCapture* capture,
                                                                        HookCapture hook);

// Path hints in the value: strings under keys naming a file or path, or
// holding a slash or backslash, trimmed and at the text limit; the texts
// under keys of edited text ("oldString", "content", ...) are never hints.
void collectVisiblePathHints(const json::Value* value, std::set<std::string>& hints);
// Whether a tool of this name likely writes files.
bool toolLikelyProducesDurableWrite(std::string_view toolName);

}  // namespace tarnwell
