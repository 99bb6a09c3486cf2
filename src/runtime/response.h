#pragma once
// The shapes of hook response the program answers with, and its JSON form.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/response.h"

namespace tarnwell {

// A response together with the error, if any, that came with it: the error
// becomes the warning line and the response is still written.
struct handledEvent {
    hookResponse Response;
    std::optional<Error> Err;
};
// The response with the status's error, if any.
handledEvent handledWithStatus(hookResponse response, const Status& s);

// {"continue":true}
hookResponse continueResponse();
// The same with the trimmed message as "systemMessage" (left out when blank).
hookResponse continueResponseWithSystemMessage(std::string_view message);
// Blocks the Stop with the reason.
hookResponse blockStopResponse(std::string_view reason);

// Compact JSON, keys in declared order, empty members left out.
std::string encodeHookResponse(const hookResponse& response);

}  // namespace tarnwell
