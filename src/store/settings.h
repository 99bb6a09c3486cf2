#pragma once
// The workspace's six runtime settings, passed by value, their settings file
// (every key beside a help key, written from a fixed template) and the two
// rules the Stop gates apply with them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "store/error.h"

namespace tarnwell {

struct state;

struct sessionRuntimeSettings {
    bool Debug = false;
    std::int64_t DebugRetentionHours = 6;
    std::int64_t PurgeTail = 5;
    std::int64_t ReviewFrequency = 2;
    std::int64_t MaxReviewsPerSession = 5;
    std::int64_t SessionLogRetentionMinutes = 15;
    bool operator==(const sessionRuntimeSettings&) const = default;
};

inline sessionRuntimeSettings defaultSessionRuntimeSettings() { return sessionRuntimeSettings{}; }

// join(root trimmed, "settings.json")
std::string sessionSettingsPath(std::string_view root);

// Settings as read, and whether the file must be written from the template
// (missing, not an object, or some setting missing or invalid).
struct normalizedSettings {
    sessionRuntimeSettings Settings;
    bool NeedsWrite = false;
};

// Never fails: anything unusable falls back to the defaults.
normalizedSettings normalizedSessionRuntimeSettings(std::string_view bytes);
// One integer setting of the parsed object when it is a whole JSON number
// within [minimum, maximum]; nothing otherwise.
std::optional<std::int64_t> normalizedSessionRuntimeInt(const json::Value& object, std::string_view key,
                                                        std::int64_t minimum, std::int64_t maximum);

// A missing file reads as the defaults with NeedsWrite; any other read
// failure is "read session runtime settings: <cause>".
Result<normalizedSettings> loadSessionRuntimeSettingsFromPath(std::string_view path);
// Loads and rewrites the file when needed; on failure the caller goes on
// with the defaults.
Result<sessionRuntimeSettings> ensureSessionRuntimeSettings(std::string_view root);
// Never writes and never reports: used where no bootstrap runs.
sessionRuntimeSettings loadSessionRuntimeSettingsOrDefault(std::string_view root);

std::string marshalSettingsWithHelp(const sessionRuntimeSettings& settings);
Status writeSessionRuntimeSettings(std::string_view path, const sessionRuntimeSettings& settings);

// An integer setting outside its range counts as its default wherever it is used.
std::int64_t effectiveReviewFrequency(const sessionRuntimeSettings& settings);
std::int64_t effectiveMaxReviewsPerSession(const sessionRuntimeSettings& settings);
std::int64_t effectiveDebugRetentionHours(const sessionRuntimeSettings& settings);
std::int64_t effectiveSessionLogRetentionMinutes(const sessionRuntimeSettings& settings);

bool reviewFrequencyAllowsStopReview(const state* st, const sessionRuntimeSettings& settings);
bool reviewBudgetAllowsStopReview(const state* st, const sessionRuntimeSettings& settings);
std::string reviewFrequencySkipReason(const state* st, const sessionRuntimeSettings& settings);
std::string reviewBudgetSkipReason(const state* st, const sessionRuntimeSettings& settings);

}  // namespace tarnwell
