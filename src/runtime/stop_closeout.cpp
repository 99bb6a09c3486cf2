/*
 * Answers a spent Stop review with continue and no error, leaving every argument unchanged.
 */
#include "runtime/stop_closeout.h"

namespace tarnwell {

handledEvent finalizeSpentStopReview(std::string_view, std::string_view, state&, const sessionRuntimeSettings&,
                                     std::vector<std::string>*) {
    return {continueResponse(), std::nullopt};
}

}  // namespace tarnwell
