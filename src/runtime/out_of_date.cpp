#include "runtime/out_of_date.h"

#include <cstdlib>

#include "base/text.h"

namespace tarnwell {

staleBinary isBinaryStale() {
    const char* raw = std::getenv("VESKARI_BINARY_STALE");
    staleBinary result;
    if (raw == nullptr) return result;
    result.Detail = trimmed(raw);
    result.Stale = !result.Detail.empty();
    return result;
}

// While out of date the program keeps its hands off the session state; the
// logging of such events comes with the session and audit logs.
hookResponse handleStaleBinaryEvent(const hookEvent&, const std::string&) { return continueResponse(); }

}  // namespace tarnwell
