#pragma once
// The closeout of a turn whose review was requested: what a Stop does once
// a review is reserved, running or answered.
#include <string>
#include <string_view>
#include <vector>

#include "runtime/response.h"
#include "store/settings.h"
#include "store/state.h"

namespace tarnwell {

// Always answers continue. For now it records nothing, changes nothing in
// the state and saves nothing: the audit record, the cut-back of the
// session log and the turn's final flags are still to come.
handledEvent finalizeSpentStopReview(std::string_view root, std::string_view sessionID, state& st,
                                     const sessionRuntimeSettings& settings, std::vector<std::string>* touches);

}  // namespace tarnwell
