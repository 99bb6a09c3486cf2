#pragma once
// The cutting of values kept for the logs and the turn evidence: the one
// text limit, bounded copies of JSON values, and their one-line text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tarnwell {

// Texts longer than this many code points keep that many and get the marker.
inline constexpr std::size_t kDebugTextLimit = 4096;
inline constexpr std::string_view kTruncatedMarker = "... [truncated]";
// Cutting limits of bounded values.
inline constexpr std::size_t kBoundedArrayItems = 24;
inline constexpr std::size_t kBoundedObjectKeys = 40;
inline constexpr int kBoundedDepth = 5;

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

}  // namespace tarnwell
