#pragma once
// The transient review-request file handed to the review subagent.
#include <string_view>

#include "base/error.h"

namespace tarnwell {

// Removes the session's review-request file; a missing file is no error.
Status clearSelfLearningReviewRequest(std::string_view root, std::string_view sessionID);

}  // namespace tarnwell
