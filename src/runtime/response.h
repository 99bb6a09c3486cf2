#pragma once
// The hook response and the four shapes the program answers with.
#include <optional>
#include <string>
#include <string_view>

#include "store/error.h"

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

// A response together with the error, if any, that came with it: the error
// becomes the warning line and the response is still written.
struct handledEvent {
    hookResponse Response;
    std::optional<Error> Err;
};

hookResponse continueResponse();
hookResponse continueResponseWithSystemMessage(std::string_view message);
hookResponse blockHookResponse(std::string_view eventName, std::string_view reason);
hookResponse blockStopResponse(std::string_view reason);

// Compact JSON, keys in declared order, empty members left out.
std::string encodeHookResponse(const hookResponse& response);

}  // namespace tarnwell
