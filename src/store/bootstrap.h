#pragma once
// The bootstrap every handled event runs before touching the session state.
#include <string>
#include <string_view>

#include "base/error.h"
#include "store/settings.h"

namespace tarnwell {

// The settings for the rest of the event (the defaults until they are
// loaded, and also beside a later failure) and the outcome.
struct BootstrapResult {
    SessionRuntimeSettings Settings;
    Status Outcome;
};
// Folders, settings file, the session's state file, ignore file, purge of
// other sessions' stale artifacts and the lessons block, in that order; the
// first failure ends it.
BootstrapResult ensureVeskariBootstrap(std::string_view workspace, std::string_view root, std::string_view sessionID);

// The reason a Stop is blocked with when the bootstrap fails.
std::string bootstrapBlockedReason(const Error& err);

}  // namespace tarnwell
