#pragma once
// The hook event as read from standard input: its known keys, decoded once.
#include <optional>
#include <string>
#include <string_view>

#include "json/fields.h"
#include "json/value.h"

namespace tarnwell {

// The review subagent: the launch call names it, its own events carry it as
// "agent_type", and its activity never enters a turn's evidence.
inline constexpr std::string_view kReviewAgentName = "Veskari Self Learning Agent";

// The events the program handles. The host's word must match exactly: any
// other word, another case or a padded one included, is Other.
enum class HookEventName {
    Other,
    SessionStart,
    UserPromptSubmit,
    PreToolUse,
    PostToolUse,
    PreCompact,
    SubagentStart,
    SubagentStop,
    Stop,
};

HookEventName hookEventNameOf(std::string_view word);

// The event's keys as the host sent them. A text is the key's JSON string,
// blank or padded as it came; it is empty when the key is missing, null or
// holds another kind. A key matches only exactly; of a repeated key the last
// value counts, whatever its kind.
struct HookEvent {
    std::string SessionID;
    std::string Name;  // hook_event_name, for writing; branch on Kind
    std::string CWD;
    std::string TranscriptPath;
    std::string Timestamp;
    std::string Source;
    std::string Prompt;
    std::string ToolName;
    std::string ToolUseID;
    std::string Trigger;
    std::string AgentID;
    std::string AgentType;
    std::optional<bool> StopHookActive;  // only a JSON boolean counts
    // The values of any kind, whole; null when missing or null.
    json::Value ToolInput;
    json::Value ToolResponse;
    json::Value Model;

    // Not keys of the event: set when it is decoded.
    HookEventName Kind = HookEventName::Other;
    // The whole event, cut as the logs cut values: what the debug log shows
    // of it (null for an event without members).
    json::Value Payload;
};

template <class V, json::recordOf<HookEvent> R>
void fields(V& v, R& r) {
    v("session_id", r.SessionID);
    v("hook_event_name", r.Name);
    v("cwd", r.CWD);
    v("transcript_path", r.TranscriptPath);
    v("timestamp", r.Timestamp);
    v("source", r.Source);
    v("prompt", r.Prompt);
    v("tool_name", r.ToolName);
    v("tool_use_id", r.ToolUseID);
    v("trigger", r.Trigger);
    v("agent_id", r.AgentID);
    v("agent_type", r.AgentType);
    v("stop_hook_active", r.StopHookActive);
    v("tool_input", r.ToolInput);
    v("tool_response", r.ToolResponse);
    v("model", r.Model);
}

// The text unless it is blank after trimming (then empty); never trimmed.
std::string nonBlank(const std::string& text);

// The value when it is JSON text, else empty text (for untyped objects).
std::string stringValue(const json::Value* v);
inline std::string stringValue(const json::Value& object, std::string_view key) {
    return stringValue(object.find(key));
}

}  // namespace tarnwell
