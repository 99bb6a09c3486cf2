#pragma once
// Deleting other sessions' artifacts in the Veskari root once they have gone
// stale. The current session's files are never touched.
#include <string_view>

#include "base/error.h"
#include "store/settings.h"

namespace tarnwell {

// Removes other sessions' artifacts older than the retention settings (debug
// logs only with debugging on); refuses a root not ending in .github/.veskari.
Status purgeStaleSessionArtifacts(std::string_view root, std::string_view currentSessionID,
                                  const SessionRuntimeSettings& settings);

}  // namespace tarnwell
