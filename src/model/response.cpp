#include "model/response.h"

#include "base/text.h"
#include "json/record_writer.h"

namespace tarnwell {

namespace {

hookResponse blockHookResponse(std::string_view eventName, std::string_view reason) {
    hookResponse r;
    hookSpecificOutput out;
    out.HookEventName = std::string(eventName);
    out.Decision = "block";
    out.Reason = std::string(reason);
    r.HookSpecificOutput = std::move(out);
    return r;
}

}  // namespace

hookResponse continueResponse() {
    hookResponse r;
    r.Continue = true;
    return r;
}

hookResponse continueResponseWithSystemMessage(std::string_view message) {
    hookResponse r = continueResponse();
    r.SystemMessage = trimmed(message);
    return r;
}

hookResponse blockStopResponse(std::string_view reason) { return blockHookResponse("Stop", reason); }

std::string encodeHookResponse(const hookResponse& response) {
    json::Writer w;
    json::writeRecord(w, response);
    return std::move(w.out);
}

handledEvent handledWithStatus(hookResponse response, const Status& s) {
    if (s) return {std::move(response), std::nullopt};
    return {std::move(response), s.error()};
}

}  // namespace tarnwell
