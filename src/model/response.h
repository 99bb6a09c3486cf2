#pragma once
// The hook response written to standard output.
#include <optional>
#include <string>

namespace tarnwell {

struct hookSpecificOutput {
    std::string HookEventName;
    std::string Decision;
    std::string Reason;
    std::string AdditionalContext;
    std::string PermissionDecision;
    std::string PermissionDecisionReason;
    bool operator==(const hookSpecificOutput&) const = default;
};

struct hookResponse {
    std::optional<bool> Continue;
    std::string SystemMessage;
    std::optional<hookSpecificOutput> HookSpecificOutput;
    bool operator==(const hookResponse&) const = default;
};

}  // namespace tarnwell
