#pragma once
// The hook response written to standard output, the shapes of it the
// program answers with, and its JSON form.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/fields.h"

namespace tarnwell {

struct HookSpecificOutput {
    std::string HookEventName;
    std::string Decision;
    std::string Reason;
    std::string AdditionalContext;
    std::string PermissionDecision;
    std::string PermissionDecisionReason;
    bool operator==(const HookSpecificOutput&) const = default;
};

template <class V, json::recordOf<HookSpecificOutput> R>
void fields(V& v, R& r) {
    v("hookEventName", r.HookEventName, json::Omit::Never);
    v("decision", r.Decision);
    v("reason", r.Reason);
    v("additionalContext", r.AdditionalContext);
    v("permissionDecision", r.PermissionDecision);
    v("permissionDecisionReason", r.PermissionDecisionReason);
}

struct HookResponse {
    std::optional<bool> Continue;
    std::string SystemMessage;
    std::optional<tarnwell::HookSpecificOutput> HookSpecificOutput;
    bool operator==(const HookResponse&) const = default;
};

template <class V, json::recordOf<HookResponse> R>
void fields(V& v, R& r) {
    v("continue", r.Continue);
    v("systemMessage", r.SystemMessage);
    v("hookSpecificOutput", r.HookSpecificOutput);
}

// A response together with the error, if any, that came with it: the error
// becomes the warning line and the response is still written.
struct HandledEvent {
    HookResponse Response;
    std::optional<Error> Err;
};
// The response with the status's error, if any.
HandledEvent handledWithStatus(HookResponse response, const Status& s);

// {"continue":true}
HookResponse continueResponse();
// The same with the trimmed message as "systemMessage" (left out when blank).
HookResponse continueResponseWithSystemMessage(std::string_view message);
// Blocks the Stop with the reason.
HookResponse blockStopResponse(std::string_view reason);

// Compact JSON, keys in declared order, empty members left out.
std::string encodeHookResponse(const HookResponse& response);

}  // namespace tarnwell
