/*
 * Builds the program's hook responses and encodes them as compact JSON. The builders each fill one
 * hookResponse; encodeHookResponse writes only members that are set or non-empty, with
 * hookSpecificOutput nested as its own object.
 */
#include "runtime/response.h"

#include "base/text.h"
#include "json/writer.h"

namespace tarnwell {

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

// Continue stays unset, so an encoded block has no "continue" key, only hookSpecificOutput with
// decision "block" and the reason.
hookResponse blockHookResponse(std::string_view eventName, std::string_view reason) {
    hookResponse r;
    hookSpecificOutput out;
    out.HookEventName = std::string(eventName);
    out.Decision = "block";
    out.Reason = std::string(reason);
    r.HookSpecificOutput = std::move(out);
    return r;
}

hookResponse blockStopResponse(std::string_view reason) { return blockHookResponse("Stop", reason); }

std::string encodeHookResponse(const hookResponse& response) {
    using namespace json;
    Writer w;
    beginObject(w);
    // Written whenever set, so a false value still appears.
    if (response.Continue) writeBoolMember(w, "continue", *response.Continue);
    writeStringMemberNonempty(w, "systemMessage", response.SystemMessage);
    if (response.HookSpecificOutput) {
        const hookSpecificOutput& h = *response.HookSpecificOutput;
        writeKey(w, "hookSpecificOutput");
        beginObject(w);
        // hookEventName is written even when empty; the other nested strings are dropped when
        // empty.
        writeStringMember(w, "hookEventName", h.HookEventName);
        writeStringMemberNonempty(w, "decision", h.Decision);
        writeStringMemberNonempty(w, "reason", h.Reason);
        writeStringMemberNonempty(w, "additionalContext", h.AdditionalContext);
        writeStringMemberNonempty(w, "permissionDecision", h.PermissionDecision);
        writeStringMemberNonempty(w, "permissionDecisionReason", h.PermissionDecisionReason);
        endObject(w);
    }
    endObject(w);
    // No line end is added here.
    return std::move(w.out);
}

}  // namespace tarnwell
