#pragma once
// The hook response written to standard output.
#include <optional>
#include <string>

#include "json/fields.h"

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

template <class V, json::recordOf<hookSpecificOutput> R>
void fields(V& v, R& r) {
    v("hookEventName", r.HookEventName, json::Omit::Never);
    v("decision", r.Decision);
    v("reason", r.Reason);
    v("additionalContext", r.AdditionalContext);
    v("permissionDecision", r.PermissionDecision);
    v("permissionDecisionReason", r.PermissionDecisionReason);
}

struct hookResponse {
    std::optional<bool> Continue;
    std::string SystemMessage;
    std::optional<hookSpecificOutput> HookSpecificOutput;
    bool operator==(const hookResponse&) const = default;
};

template <class V, json::recordOf<hookResponse> R>
void fields(V& v, R& r) {
    v("continue", r.Continue);
    v("systemMessage", r.SystemMessage);
    v("hookSpecificOutput", r.HookSpecificOutput);
}

}  // namespace tarnwell
