#pragma once
// Readers of untyped JSON objects, the plain reading the decoders of the
// hook event and of a transcript event's data agree with (the fuzz targets
// hold them to it), and the normalized fields of one hook event.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/bounded_value.h"
#include "json/value.h"
#include "model/event.h"

namespace tarnwell {

// The value under the first key the object holds; nullptr for a stored null,
// a missing key or an absent object.
const json::Value* hookValue(const json::Value* object, std::initializer_list<std::string_view> keys);
inline const json::Value* hookValue(const json::Value& object, std::string_view key) {
    return hookValue(&object, {key});
}
// A string that is not blank after trimming, returned untrimmed; else empty.
std::string hookString(const json::Value& object, std::string_view key);
// A JSON boolean's value; nothing for anything else.
std::optional<bool> hookBool(const json::Value& object, std::string_view key);

// The normalized fields of one hook event; only the fields of its event
// name are set.
struct HookCapture {
    std::string Timestamp;
    std::string CWD;
    std::string SessionID;
    std::string HookEventName;
    tarnwell::HookEventName Kind = tarnwell::HookEventName::Other;  // what the name is branched on
    std::string TranscriptPath;
    std::string Source;
    std::string Prompt;
    std::string ToolName;
    json::Value ToolInput;  // bounded; null when absent
    std::string ToolUseID;
    json::Value ToolResponse;  // bounded; null when absent
    std::string Trigger;
    std::string AgentID;
    std::string AgentType;
    std::optional<bool> StopHookActive;
    bool operator==(const HookCapture&) const = default;
};

// The event's fields: non-blank strings, prompts and tool values cut to the
// limits above.
HookCapture buildDebugHookCapture(const HookEvent& event);

}  // namespace tarnwell
