#pragma once
// Readers of untyped JSON objects (the hook event, a transcript event's
// data), the one text limit, the cutting of values kept for the logs and the
// turn evidence, and the normalized fields of one hook event.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "model/event.h"

namespace tarnwell {

// Texts longer than this many code points keep that many and get the marker.
inline constexpr std::size_t kDebugTextLimit = 4096;
inline constexpr std::string_view kTruncatedMarker = "... [truncated]";
// Cutting limits of bounded values.
inline constexpr std::size_t kBoundedArrayItems = 24;
inline constexpr std::size_t kBoundedObjectKeys = 40;
inline constexpr int kBoundedDepth = 5;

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

// The text limit: unchanged up to the limit, else the first code points
// (bad bytes as U+FFFD) followed by the marker.
std::string boundedDebugString(std::string_view text);

// Kind-name texts that stand in for a value nested too deep.
inline constexpr std::string_view kDeepObjectText = "object";
inline constexpr std::string_view kDeepArrayText = "array";
inline constexpr std::string_view kDeepStringText = "string";
inline constexpr std::string_view kDeepNumberText = "number";
inline constexpr std::string_view kDeepBoolText = "boolean";

// Cuts a value for logging; a null result means nothing is kept.
json::Value boundedDebugValue(const json::Value* value, int depth = 0);
inline json::Value boundedDebugValue(const json::Value& value, int depth = 0) {
    return boundedDebugValue(&value, depth);
}
// False for nothing, null, a blank string, an empty array or object.
bool debugValuePresent(const json::Value* value);
inline bool debugValuePresent(const json::Value& value) { return debugValuePresent(&value); }
// The object's keys in byte order; none for anything else.
std::vector<std::string> sortedMapKeys(const json::Value* object);
// One line of text, at the text limit.
std::string compactDebugValueText(const json::Value* value);
inline std::string compactDebugValueText(const json::Value& value) { return compactDebugValueText(&value); }

// The normalized fields of one hook event; only the fields of its event
// name are set.
struct debugHookCapture {
    std::string Timestamp;
    std::string CWD;
    std::string SessionID;
    std::string HookEventName;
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
    bool operator==(const debugHookCapture&) const = default;
};

// The event's fields: non-blank strings, prompts and tool values cut to the
// limits above.
debugHookCapture buildDebugHookCapture(const hookEvent& event);

}  // namespace tarnwell
