/*
 * Maps the host's event-name words onto HookEventName and supplies two small text helpers for
 * reading the event's fields.
 */
#include "model/event.h"

#include <utility>

#include "base/text.h"

namespace tarnwell {

HookEventName hookEventNameOf(std::string_view word) {
    static constexpr std::pair<std::string_view, HookEventName> kWords[] = {
        {"SessionStart", HookEventName::SessionStart}, {"UserPromptSubmit", HookEventName::UserPromptSubmit},
        {"PreToolUse", HookEventName::PreToolUse},     {"PostToolUse", HookEventName::PostToolUse},
        {"PreCompact", HookEventName::PreCompact},     {"SubagentStart", HookEventName::SubagentStart},
        {"SubagentStop", HookEventName::SubagentStop}, {"Stop", HookEventName::Stop},
    };
    // A linear, case-sensitive scan: "stop" or "Stop " falls to Other.
    for (const auto& [w, name] : kWords) {
        if (word == w) return name;
    }
    return HookEventName::Other;
}

// A copy with its padding kept: "  x " stays "  x ".
std::string nonBlank(const std::string& text) { return isBlank(text) ? std::string() : text; }

std::string stringValue(const json::Value* v) {
    // A null pointer, JSON null, a number or any other non-string gives empty text.
    if (v == nullptr || !v->isString()) return {};
    return v->string;
}

}  // namespace tarnwell
