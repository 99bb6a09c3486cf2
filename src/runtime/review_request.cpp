#include "runtime/review_request.h"

#include "base/text.h"
#include "store/fs.h"
#include "store/paths.h"

namespace tarnwell {

Status clearSelfLearningReviewRequest(std::string_view root, std::string_view sessionID) {
    if (isBlank(sessionID)) return {};
    if (auto s = fs::removeFile(selfLearningReviewRequestPath(root, sessionID)); !s) {
        if (fs::isNotExist(s.error())) return {};
        return failWrapped("remove review request", s.error());
    }
    return {};
}

}  // namespace tarnwell
