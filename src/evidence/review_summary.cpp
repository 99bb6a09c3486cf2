/*
 * Builds a review summary of one turn from its transcript events and then one hook event. Each
 * event is folded into a SummaryBuild. Requests, starts and completions of a tool merge into one
 * execution per call id, or per equal name and arguments when there is no id. Path-like strings in
 * their values are gathered as references, and also as writes when the tool looks like a writer.
 * Afterwards failed or incomplete executions are listed, references lose the paths already counted
 * as writes, and a summary with nothing in it becomes nothing.
 */
#include "evidence/review_summary.h"

#include <array>
#include <unordered_map>

#include "base/text.h"

namespace tarnwell {

namespace {

// Argument keys whose values are text being edited, never path hints.
constexpr std::array<std::string_view, 5> kExcludedArgumentKeys = {"oldstring", "newstring", "old_string",
                                                                   "new_string", "content"};

// Depth counts from 0 at the top value, and values up to depth 5 are read, so a string nested six
// levels down is ignored.
constexpr int kPathHintDepth = 5;

// The executions of one build, by key, in order of creation.
struct ToolExecutionTable {
    // keys[i] is the key executions[i] was stored under, and index maps that key back to i so a
    // later event finds it.
    std::vector<std::string> keys;
    std::vector<ToolExecutionSummary> executions;  // parallel to keys
    std::unordered_map<std::string, std::size_t> index;
};

void appendNonEmpty(std::vector<std::string>& list, std::string_view value) {
    if (!isBlank(value)) list.emplace_back(value);
}

// The key of an execution without a call id: the latest incomplete one of
// the same name and arguments, else a new "tool-<n>".
std::string unnamedToolExecutionKey(std::string_view name, const json::Value& arguments,
                                    const ToolExecutionTable& table) {
    const std::string_view n = trimSpace(name);
    const std::string a = trimmed(compactDebugValueText(arguments));
    // Searching from the newest entry back pairs an id-less completion with the most recent
    // unfinished call of equal name and arguments.
    for (std::size_t i = table.keys.size(); i-- > 0;) {
        const ToolExecutionSummary& exec = table.executions[i];
        if (exec.Completed) continue;
        if (trimSpace(exec.Name) == n && trimSpace(compactDebugValueText(exec.Arguments)) == a) return table.keys[i];
    }
    // With two executions stored, the new key is tool-3.
    return "tool-" + std::to_string(table.keys.size() + 1);
}

void appendDiagnosticReasoning(std::vector<std::string>& list, const std::map<std::string, std::string>& values) {
    for (const auto& [key, text] : values) appendNonEmpty(list, text);  // std::map walks keys in byte order
}

bool debugSummaryEmpty(const DerivedReviewSummary& s) {
    return s.UserRequests.empty() && s.AssistantResponses.empty() && s.ToolExecutions.empty() &&
           s.SubagentEvents.empty() && s.FailedOrIncompleteTools.empty() && s.LoopRiskSignals.empty() &&
           s.DurableWritesOrChangedFiles.empty() && s.UsefulReferences.empty() && s.ReasoningText.empty() &&
           isBlank(s.FinalObservableAssistantMessage);
}

std::vector<std::string> sortedVisiblePathHints(const std::set<std::string>& hints) {
    return std::vector<std::string>(hints.begin(), hints.end());
}

std::vector<std::string> sortedVisiblePathHintsExcluding(const std::set<std::string>& hints,
                                                         const std::set<std::string>& excluded) {
    std::vector<std::string> out;
    for (const std::string& h : hints) {
        if (!excluded.contains(h)) out.push_back(h);
    }
    return out;
}

// `lowerKey`: the key the value stands under, in lower case.
void collectVisiblePathHintsWithKey(std::string_view lowerKey, const json::Value* value,
                                    std::set<std::string>& hints, int depth) {
    if (value == nullptr || depth > kPathHintDepth) return;
    switch (value->kind) {
        case json::Value::Kind::String: {
            const std::string& text = value->string;
            // A string is path-like when its key names a file or path, or when the text has a
            // slash or backslash. Under "filepath" the text "main.c" counts; under "query" only
            // text with a separator does.
            const bool pathLike = lowerKey.find("file") != std::string::npos ||
                                  lowerKey.find("path") != std::string::npos ||
                                  text.find('/') != std::string::npos || text.find('\\') != std::string::npos;
            if (!pathLike) return;
            // A string of only white space adds nothing, and the set drops a hint already present.
            std::string_view t = trimSpace(text);
            if (t.empty()) return;
            hints.insert(boundedDebugString(t));
            return;
        }
        case json::Value::Kind::Array:
            for (const json::Value& item : value->array) {
                // Items keep the array's key, so every string under "paths" is path-like.
                collectVisiblePathHintsWithKey(lowerKey, &item, hints, depth + 1);
            }
            return;
        case json::Value::Kind::Object:
            for (const json::Member& m : value->object) {
                // Keys are lowered in ASCII only, so "OLD_STRING" is excluded and "FilePath" makes
                // its strings path-like.
                const std::string lower = toLowerAscii(m.first);
                bool excluded = false;
                for (std::string_view x : kExcludedArgumentKeys) excluded = excluded || lower == x;
                // An excluded key's whole subtree is skipped, including any slashes in the edited
                // text.
                if (!excluded) collectVisiblePathHintsWithKey(lower, &m.second, hints, depth + 1);
            }
            return;
        default: return;
    }
}

// One build's state: the summary being filled, the executions by key, every path hint seen, and
// the hints from tools judged to write.
struct SummaryBuild {
    DerivedReviewSummary summary;
    ToolExecutionTable table;
    std::set<std::string> references;
    std::set<std::string> writes;
};

ToolExecutionSummary& ensureExecution(SummaryBuild& b, std::string_view callID, std::string_view name,
                                           const json::Value& arguments) {
    // Only an id that is empty after trimming falls back to matching by name and arguments.
    std::string id = trimmed(callID);
    std::string key = id.empty() ? unnamedToolExecutionKey(name, arguments, b.table) : id;
    if (auto it = b.table.index.find(key); it != b.table.index.end()) return b.table.executions[it->second];
    ToolExecutionSummary created;
    created.ToolCallID = id;
    b.table.index.emplace(key, b.table.executions.size());
    b.table.keys.push_back(std::move(key));
    b.table.executions.push_back(std::move(created));
    // The reference points into the vector, so it holds only until the next execution is added;
    // callers finish with it before that.
    return b.table.executions.back();
}

void collectHints(SummaryBuild& b, std::string_view toolName, const json::Value& value) {
    std::set<std::string> found;
    collectVisiblePathHints(&value, found);
    if (found.empty()) return;
    // Writes also land in references and are taken out of that list at the end.
    if (toolLikelyProducesDurableWrite(toolName)) b.writes.insert(found.begin(), found.end());
    b.references.insert(found.begin(), found.end());
}

void fillNameAndArguments(ToolExecutionSummary& exec, std::string_view name, const json::Value& arguments) {
    // The first non-empty name and the first non-null arguments stay; later events do not
    // overwrite them.
    if (exec.Name.empty()) exec.Name = std::string(name);
    if (exec.Arguments.isNull()) exec.Arguments = arguments;
}

void appendSubagentEvent(DerivedReviewSummary& s, SubagentSummary event) {
    if (event.AgentID.empty() && event.AgentType.empty() && event.Event.empty()) return;
    s.SubagentEvents.push_back(std::move(event));
}

void visitTranscriptEvent(SummaryBuild& b, const TranscriptEvent& event) {
    if (!event.Data) return;
    const TranscriptEventData& d = *event.Data;
    DerivedReviewSummary& s = b.summary;
    if (event.Type == "user.message") {
        appendNonEmpty(s.UserRequests, d.Content);
    } else if (event.Type == "assistant.message") {
        appendNonEmpty(s.AssistantResponses, d.Content);
        // Each later non-blank message replaces this, so the transcript's last one remains.
        if (!isBlank(d.Content)) s.FinalObservableAssistantMessage = d.Content;
        appendNonEmpty(s.ReasoningText, d.ReasoningText);
        appendDiagnosticReasoning(s.ReasoningText, d.DiagnosticReasoning);
        for (const ToolRequest& req : d.ToolRequests) {
            ToolExecutionSummary& exec = ensureExecution(b, req.ToolCallID, req.Name, req.Arguments);
            exec.Requested = true;
            fillNameAndArguments(exec, req.Name, req.Arguments);
            collectHints(b, req.Name, req.Arguments);
        }
    } else if (event.Type == "tool.execution_start") {
        ToolExecutionSummary& exec = ensureExecution(b, d.ToolCallID, d.ToolName, d.Arguments);
        exec.Started = true;
        fillNameAndArguments(exec, d.ToolName, d.Arguments);
        collectHints(b, d.ToolName, d.Arguments);
    } else if (event.Type == "tool.execution_complete") {
        ToolExecutionSummary& exec = ensureExecution(b, d.ToolCallID, d.ToolName, d.Arguments);
        exec.Completed = true;
        // Each completion overwrites Success and Error, and overwrites Result only when its
        // compact text is not blank.
        exec.Success = d.Success;
        exec.Error = d.Error;
        std::string result = compactDebugValueText(d.ResultSummary);
        if (!isBlank(result)) exec.Result = std::move(result);
        // Hints from the result are judged by the name already recorded for the execution, not by
        // the completion's own tool name.
        const std::string name = exec.Name;
        collectHints(b, name, d.ResultSummary);
    }
}

void visitHookTools(SummaryBuild& b, const HookCapture& hook) {
    if (hook.ToolName.empty() && hook.ToolUseID.empty()) return;
    ToolExecutionSummary& exec = ensureExecution(b, hook.ToolUseID, hook.ToolName, hook.ToolInput);
    // PostToolUse sets no Success, so a hook-only completion counts as failed only if a transcript
    // completion already set Success to false.
    if (hook.Kind == HookEventName::PreToolUse) {
        exec.Requested = true;
        exec.Started = true;
    } else if (hook.Kind == HookEventName::PostToolUse) {
        exec.Completed = true;
        std::string result = compactDebugValueText(hook.ToolResponse);
        if (!isBlank(result)) exec.Result = std::move(result);
    }
    fillNameAndArguments(exec, hook.ToolName, hook.ToolInput);
    collectHints(b, hook.ToolName, hook.ToolInput);
    collectHints(b, hook.ToolName, hook.ToolResponse);
}

}  // namespace

bool toolLikelyProducesDurableWrite(std::string_view toolName) {
    const std::string n = toLowerAscii(trimSpace(toolName));
    if (n.empty()) return false;
    for (std::string_view exact : {"editfiles", "edit_files", "apply_patch", "create_file", "create_directory",
                                   "edit_notebook_file", "vscode_renamesymbol", "replace_string_in_file"}) {
        if (n == exact) return true;
    }
    // Reading words win over writing words: "read_and_write" is not a writer, while "move_item"
    // is. The exact names above are checked first.
    if (containsAnyText(n, {"read", "search", "fetch", "list", "view", "grep", "semantic", "ask"})) return false;
    return containsAnyText(n, {"write", "edit", "create", "patch", "replace", "rename", "delete", "move"});
}

void collectVisiblePathHints(const json::Value* value, std::set<std::string>& hints) {
    collectVisiblePathHintsWithKey("", value, hints, 0);
}

std::optional<DerivedReviewSummary> buildDebugDerivedReviewSummary(const TranscriptCapture* capture,
                                                                        HookCapture hook) {
    SummaryBuild b;
    // The hook is visited after the transcript, so it merges into an execution with the same call
    // id when one exists.
    if (capture != nullptr) {
        for (const TranscriptEvent& event : capture->Events) visitTranscriptEvent(b, event);
    }
    visitHookTools(b, hook);

    DerivedReviewSummary& s = b.summary;
    // Event stays empty unless the hook kind is SubagentStart or SubagentStop.
    if (!hook.AgentID.empty() || !hook.AgentType.empty()) {
        SubagentSummary sub;
        sub.AgentID = hook.AgentID;
        sub.AgentType = hook.AgentType;
        if (hook.Kind == HookEventName::SubagentStart) sub.Event = "start";
        if (hook.Kind == HookEventName::SubagentStop) sub.Event = "stop";
        sub.StopHookActive = hook.StopHookActive;
        appendSubagentEvent(s, std::move(sub));
    }
    if (hook.StopHookActive.value_or(false)) {
        s.LoopRiskSignals.push_back(hook.HookEventName + " reported stop_hook_active=true");
    }
    s.ToolExecutions = std::move(b.table.executions);
    for (const ToolExecutionSummary& exec : s.ToolExecutions) {
        // An execution that completed with Success unset counts as fine. An unfinished one, or one
        // with Success false, is copied into the failed list.
        if (!exec.Completed || (exec.Success.has_value() && !*exec.Success)) s.FailedOrIncompleteTools.push_back(exec);
    }
    s.DurableWritesOrChangedFiles = sortedVisiblePathHints(b.writes);
    s.UsefulReferences = sortedVisiblePathHintsExcluding(b.references, b.writes);
    // Nothing is returned when every list and the final message are empty.
    if (debugSummaryEmpty(s)) return std::nullopt;
    return std::move(s);
}

}  // namespace tarnwell
