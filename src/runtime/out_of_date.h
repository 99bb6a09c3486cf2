#pragma once
// The guard for an installation marked out of date.
#include <string>

#include "model/event.h"
#include "runtime/response.h"

namespace tarnwell {

struct staleBinary {
    bool Stale = false;
    std::string Detail;  // the trimmed marker value
};

// Whether VESKARI_BINARY_STALE holds a non-blank value.
staleBinary isBinaryStale();
// The answer to an event while out of date; the session state is left alone.
hookResponse handleStaleBinaryEvent(const hookEvent& event, const std::string& detail);

}  // namespace tarnwell
