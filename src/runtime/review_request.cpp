#include "runtime/review_request.h"

#include "base/text.h"
#include "store/fs.h"
#include "store/paths.h"

namespace tarnwell {

Status clearSelfLearningReviewRequest(std::string_view root, std::string_view sessionID) {
    if (isBlank(sessionID)) return {};
    Status removed = fs::removeFile(selfLearningReviewRequestPath(root, sessionID));
    if (!removed && fs::isNotExist(removed.error())) return {};
    TW_TRY_NOTE(removed, "remove review request");
    return {};
}

}  // namespace tarnwell
