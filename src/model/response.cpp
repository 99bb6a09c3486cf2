/*
 * Builds the hook responses the program answers with, and encodes them through json::writeRecord,
 * which walks the HookResponse field list from response.h.
 */
#include "model/response.h"

#include "base/text.h"
#include "json/record_writer.h"

namespace tarnwell {

namespace {

HookResponse blockHookResponse(std::string_view eventName, std::string_view reason) {
    HookResponse r;
    HookSpecificOutput out;
    out.HookEventName = std::string(eventName);
    // Continue stays unset here, so a block response carries only hookSpecificOutput, with
    // decision "block" and the reason.
    out.Decision = "block";
    out.Reason = std::string(reason);
    r.HookSpecificOutput = std::move(out);
    return r;
}

}  // namespace

HookResponse continueResponse() {
    HookResponse r;
    r.Continue = true;
    return r;
}

HookResponse continueResponseWithSystemMessage(std::string_view message) {
    HookResponse r = continueResponse();
    r.SystemMessage = trimmed(message);
    return r;
}

HookResponse blockStopResponse(std::string_view reason) { return blockHookResponse("Stop", reason); }

std::string encodeHookResponse(const HookResponse& response) {
    json::Writer w;
    json::writeRecord(w, response);
    return std::move(w.out);
}

HandledEvent handledWithStatus(HookResponse response, const Status& s) {
    // A truthy Status means success, so the response goes out with no error attached.
    if (s) return {std::move(response), std::nullopt};
    return {std::move(response), s.error()};
}

}  // namespace tarnwell
