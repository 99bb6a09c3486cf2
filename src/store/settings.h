#pragma once
// The workspace's six runtime settings, passed by value.
#include <cstdint>

namespace tarnwell {

struct sessionRuntimeSettings {
    bool Debug = false;
    std::int64_t DebugRetentionHours = 6;
    std::int64_t PurgeTail = 5;
    std::int64_t ReviewFrequency = 2;
    std::int64_t MaxReviewsPerSession = 5;
    std::int64_t SessionLogRetentionMinutes = 15;
};

inline sessionRuntimeSettings defaultSessionRuntimeSettings() { return sessionRuntimeSettings{}; }

}  // namespace tarnwell
