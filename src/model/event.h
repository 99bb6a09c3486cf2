#pragma once
// The hook event as read from standard input and its value accessors.
#include <string>
#include <string_view>

#include "json/value.h"

namespace tarnwell {

using hookEvent = json::Value;  // always an object (possibly without members)

// The review subagent: the launch call names it, its own events carry it as
// "agent_type", and its activity never enters a turn's evidence.
inline constexpr std::string_view kReviewAgentName = "Veskari Self Learning Agent";

// The value when it is JSON text, else empty text.
std::string stringValue(const json::Value* v);
inline std::string stringValue(const hookEvent& event, std::string_view key) { return stringValue(event.find(key)); }
// The value when it is a JSON boolean, else false.
bool boolValue(const json::Value* v);
inline bool boolValue(const hookEvent& event, std::string_view key) { return boolValue(event.find(key)); }

}  // namespace tarnwell
