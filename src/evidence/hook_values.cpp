/*
 * Reads loosely typed JSON hook objects, treating nulls, wrong types and blank strings as absent.
 * It copies one hook event into a HookCapture that holds only the fields its kind carries. Prompts
 * and tool values pass through the bounded debug helpers, so a large payload stays within their
 * limits.
 */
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
        // The first key present decides. A null there ends the search with nullptr rather than
        // trying later keys, so {"a": null, "b": 1} looked up by a then b gives nullptr.
        return v->isNull() ? nullptr : v;
    }
    return nullptr;
}

std::string hookString(const json::Value& object, std::string_view key) {
    const json::Value* v = object.find(key);
    // A number, a missing key or a string of only white space all give empty.
    if (v == nullptr || !v->isString() || isBlank(v->string)) return {};
    return v->string;
}

std::optional<bool> hookBool(const json::Value& object, std::string_view key) {
    const json::Value* v = object.find(key);
    if (v == nullptr || !v->isBool()) return std::nullopt;
    return v->boolean;
}

HookCapture buildDebugHookCapture(const HookEvent& e) {
    HookCapture c;
    c.Timestamp = nonBlank(e.Timestamp);
    c.CWD = nonBlank(e.CWD);
    c.SessionID = nonBlank(e.SessionID);
    c.HookEventName = nonBlank(e.Name);
    c.Kind = e.Kind;
    c.TranscriptPath = nonBlank(e.TranscriptPath);
    switch (e.Kind) {
        case HookEventName::SessionStart: c.Source = nonBlank(e.Source); break;
        case HookEventName::UserPromptSubmit: c.Prompt = boundedDebugString(nonBlank(e.Prompt)); break;
        case HookEventName::PreToolUse:
        case HookEventName::PostToolUse:
            c.ToolName = nonBlank(e.ToolName);
            c.ToolInput = boundedDebugValue(e.ToolInput);
            c.ToolUseID = nonBlank(e.ToolUseID);
            // Only PostToolUse carries a response; a PreToolUse capture keeps ToolResponse at its
            // default.
            if (e.Kind == HookEventName::PostToolUse) c.ToolResponse = boundedDebugValue(e.ToolResponse);
            break;
        case HookEventName::PreCompact: c.Trigger = nonBlank(e.Trigger); break;
        case HookEventName::SubagentStart:
        case HookEventName::SubagentStop:
            c.AgentID = nonBlank(e.AgentID);
            c.AgentType = nonBlank(e.AgentType);
            if (e.Kind == HookEventName::SubagentStop) c.StopHookActive = e.StopHookActive;
            break;
        case HookEventName::Stop: c.StopHookActive = e.StopHookActive; break;
        case HookEventName::Other: break;
    }
    return c;
}

}  // namespace tarnwell
