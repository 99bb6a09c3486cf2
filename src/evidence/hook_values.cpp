#include "evidence/hook_values.h"

#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"
#include "json/reader.h"
#include "json/writer.h"

namespace tarnwell {

const json::Value* hookValue(const json::Value* object, std::initializer_list<std::string_view> keys) {
    if (object == nullptr) return nullptr;
    for (std::string_view key : keys) {
        const json::Value* v = object->find(key);
        if (v == nullptr) continue;
        return v->isNull() ? nullptr : v;
    }
    return nullptr;
}

std::string hookString(const json::Value& object, std::string_view key) {
    const json::Value* v = object.find(key);
    if (v == nullptr || !v->isString() || isBlank(v->string)) return {};
    return v->string;
}

std::optional<bool> hookBool(const json::Value& object, std::string_view key) {
    const json::Value* v = object.find(key);
    if (v == nullptr || !v->isBool()) return std::nullopt;
    return v->boolean;
}

namespace {

// boundedDebugValue of the value under the key, at depth 0.
json::Value hookBoundedValue(const json::Value& object, std::string_view key) {
    return boundedDebugValue(hookValue(&object, {key}), 0);
}

}  // namespace

debugHookCapture buildDebugHookCapture(const hookEvent& e) {
    debugHookCapture c;
    c.Timestamp = hookString(e, "timestamp");
    c.CWD = hookString(e, "cwd");
    c.SessionID = hookString(e, "session_id");
    c.HookEventName = hookString(e, "hook_event_name");
    c.TranscriptPath = hookString(e, "transcript_path");
    const std::string& name = c.HookEventName;
    if (name == "SessionStart") {
        c.Source = hookString(e, "source");
    } else if (name == "UserPromptSubmit") {
        c.Prompt = boundedDebugString(hookString(e, "prompt"));
    } else if (name == "PreToolUse" || name == "PostToolUse") {
        c.ToolName = hookString(e, "tool_name");
        c.ToolInput = hookBoundedValue(e, "tool_input");
        c.ToolUseID = hookString(e, "tool_use_id");
        if (name == "PostToolUse") c.ToolResponse = hookBoundedValue(e, "tool_response");
    } else if (name == "PreCompact") {
        c.Trigger = hookString(e, "trigger");
    } else if (name == "SubagentStart" || name == "SubagentStop") {
        c.AgentID = hookString(e, "agent_id");
        c.AgentType = hookString(e, "agent_type");
        if (name == "SubagentStop") c.StopHookActive = hookBool(e, "stop_hook_active");
    } else if (name == "Stop") {
        c.StopHookActive = hookBool(e, "stop_hook_active");
    }
    return c;
}

}  // namespace tarnwell
