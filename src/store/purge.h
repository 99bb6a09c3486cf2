#pragma once
// Deleting other sessions' artifacts in the Veskari root once they have gone
// stale. The current session's files are never touched.
#include <string_view>

#include "base/error.h"
#include "store/settings.h"

namespace tarnwell {

Status purgeStaleSessionArtifacts(std::string_view root, std::string_view currentSessionID,
                                  const sessionRuntimeSettings& settings);

}  // namespace tarnwell
