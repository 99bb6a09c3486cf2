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

staleBinary isBinaryStale();
hookResponse handleStaleBinaryEvent(const hookEvent& event, const std::string& detail);

}  // namespace tarnwell
