#include "store/bootstrap.h"

#include "store/paths.h"

namespace tarnwell {

bootstrapResult ensureVeskariBootstrap(std::string_view, std::string_view root, std::string_view sessionID) {
    bootstrapResult result{defaultSessionRuntimeSettings(), {}};
    result.Outcome = ensureSessionRuntimeFiles(root, sessionID);
    return result;
}

std::string bootstrapBlockedReason(const Error& err) {
    return "Veskari host bootstrap is blocked: " + err.message +
           ". Fix the workspace filesystem or the Veskari marker block in .github/copilot-instructions.md, then "
           "retry Stop.";
}

}  // namespace tarnwell
