#pragma once
// The shapes of hook response the program answers with, and its JSON form.
#include <string>
#include <string_view>

#include "model/response.h"
#include "store/error.h"

namespace tarnwell {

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
