#pragma once
// The shapes of hook response the program answers with, and its JSON form.
#include <string>
#include <string_view>

#include "model/response.h"

namespace tarnwell {

// {"continue":true}
hookResponse continueResponse();
// The same with the trimmed message as "systemMessage" (left out when blank).
hookResponse continueResponseWithSystemMessage(std::string_view message);
// Blocks the Stop with the reason.
hookResponse blockStopResponse(std::string_view reason);

// Compact JSON, keys in declared order, empty members left out.
std::string encodeHookResponse(const hookResponse& response);

}  // namespace tarnwell
