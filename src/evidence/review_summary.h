#pragma once
// What one hook event adds to the root turn: the transcript events its read
// kept and the event's own fields, gathered into one summary.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "evidence/hook_values.h"
#include "evidence/transcript_records.h"
#include "json/value.h"

namespace tarnwell {

struct debugToolExecutionSummary {
    std::string ToolCallID;
    std::string Name;
    bool Requested = false;
    bool Started = false;
    bool Completed = false;
    std::optional<bool> Success;
    json::Value Arguments;  // bounded; null when absent
    std::string Result;
    std::string Error;
    bool operator==(const debugToolExecutionSummary&) const = default;
};

struct debugSubagentSummary {
    std::string AgentID;
    std::string AgentType;
    std::string Event;
    std::optional<bool> StopHookActive;
    bool operator==(const debugSubagentSummary&) const = default;
};

struct debugDerivedReviewSummary {
    std::vector<std::string> UserRequests;
    std::vector<std::string> AssistantResponses;
    std::vector<debugToolExecutionSummary> ToolExecutions;
    std::vector<debugSubagentSummary> SubagentEvents;
    std::vector<debugToolExecutionSummary> FailedOrIncompleteTools;
    std::vector<std::string> LoopRiskSignals;
    std::string FinalObservableAssistantMessage;
    std::vector<std::string> DurableWritesOrChangedFiles;
    std::vector<std::string> UsefulReferences;
    std::vector<std::string> ReasoningText;
    bool operator==(const debugDerivedReviewSummary&) const = default;
};

// Nothing when the event contributes nothing.
std::optional<debugDerivedReviewSummary> buildDebugDerivedReviewSummary(const debugTranscriptCapture* capture,
                                                                        debugHookCapture hook);

// The executions of one build, by key, in order of creation.
struct toolExecutionTable {
    std::vector<std::string> keys;
    std::vector<debugToolExecutionSummary> executions;  // parallel to keys
    std::unordered_map<std::string, std::size_t> index;
};

std::string unnamedToolExecutionKey(std::string_view name, const json::Value& arguments,
                                    const toolExecutionTable& table);
void appendDiagnosticReasoning(std::vector<std::string>& list, const std::map<std::string, std::string>& values);
bool debugSummaryEmpty(const debugDerivedReviewSummary& summary);
std::vector<std::string> sortedVisiblePathHints(const std::set<std::string>& hints);
std::vector<std::string> sortedVisiblePathHintsExcluding(const std::set<std::string>& hints,
                                                         const std::set<std::string>& excluded);
bool toolLikelyProducesDurableWrite(std::string_view toolName);
void collectVisiblePathHintsWithKey(std::string_view key, const json::Value* value, std::set<std::string>& hints,
                                    int depth);
void collectVisiblePathHints(const json::Value* value, std::set<std::string>& hints);
void appendNonEmpty(std::vector<std::string>& list, std::string_view value);

}  // namespace tarnwell
