#pragma once
// The bootstrap every handled event runs before touching the session state.
#include <string>
#include <string_view>

#include "base/error.h"
#include "store/settings.h"

namespace tarnwell {

// Makes sure the workspace's Veskari files exist and returns the settings
// for the rest of the event. The settings come back also with an error.
struct bootstrapResult {
    sessionRuntimeSettings Settings;
    Status Outcome;
};
bootstrapResult ensureVeskariBootstrap(std::string_view workspace, std::string_view root, std::string_view sessionID);

std::string bootstrapBlockedReason(const Error& err);

}  // namespace tarnwell
