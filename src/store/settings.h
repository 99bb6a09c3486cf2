#pragma once
// The workspace's six runtime settings, passed by value, their settings file
// (every key beside a help key, written from a fixed template) and the two
// rules the Stop gates apply with them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/state.h"

namespace tarnwell {

// One row per setting, in the settings file's order: the key, the default,
// the valid range (both ends included), the help text written under the key
// with "-help" appended, and the indentation of the two lines in the file's
// fixed template. "debug" is a boolean: its default 0 is false.
struct SettingRow {
    std::string_view key;
    std::int64_t fallback;
    std::int64_t minimum;
    std::int64_t maximum;
    std::string_view help;
    std::string_view keyIndent;
    std::string_view helpIndent;
};

enum SettingIndex : std::size_t {
    kDebugSetting,
    kDebugRetentionHoursSetting,
    kPurgeTailSetting,
    kReviewFrequencySetting,
    kMaxReviewsPerSessionSetting,
    kSessionLogRetentionMinutesSetting,
    kSettingCount,
};

inline constexpr std::array<SettingRow, kSettingCount> kSettingRows = {{
    {"debug", 0, 0, 1, "Enable debug logging to .github/.veskari/. Valid: true or false. Default: false.", "  ", "  "},
    {"debug_retention_hours", 6, 1, 168,
     "When debug=true, delete debug artifacts older than this many hours from .github/.veskari/ on every hook "
     "event. Applies to past sessions only - the current session is never purged. Valid: 1-168. Default: 6.",
     "\t", "\t"},
    {"purge_tail", 5, 1, 10, "Turns of session evidence retained after each review. Valid: 1-10. Default: 5.", "  ",
     "  "},
    {"review_frequency", 2, 1, 10,
     "Run a hidden review every N eligible turns. Valid: 1-10. Default: 2. To disable reviews entirely, disable the "
     "Veskari plugin.",
     "  ", "  "},
    {"max_reviews_per_session", 5, 1, 50,
     "Maximum hidden reviews allowed in a single session. Valid: 1-50. Default: 5.", "  ", "  "},
    {"session_log_retention_minutes", 15, 1, 60,
     "Delete non-debug session artifacts older than this many minutes from .github/.veskari/ on every hook event. "
     "Applies to past sessions only - the current session is never purged. Valid: 1-60. Default: 15.",
     "  ", "\t"},
}};

// The six settings, passed by value; the defaults are the table's.
struct SessionRuntimeSettings {
    bool Debug = kSettingRows[kDebugSetting].fallback != 0;
    std::int64_t DebugRetentionHours = kSettingRows[kDebugRetentionHoursSetting].fallback;
    std::int64_t PurgeTail = kSettingRows[kPurgeTailSetting].fallback;
    std::int64_t ReviewFrequency = kSettingRows[kReviewFrequencySetting].fallback;
    std::int64_t MaxReviewsPerSession = kSettingRows[kMaxReviewsPerSessionSetting].fallback;
    std::int64_t SessionLogRetentionMinutes = kSettingRows[kSessionLogRetentionMinutesSetting].fallback;
    bool operator==(const SessionRuntimeSettings&) const = default;
};

inline SessionRuntimeSettings defaultSessionRuntimeSettings() { return SessionRuntimeSettings{}; }

// join(root trimmed, "settings.json")
std::string sessionSettingsPath(std::string_view root);

// Settings as read, and whether the file must be written from the template
// (missing, not an object, or some setting missing or invalid).
struct NormalizedSettings {
    SessionRuntimeSettings Settings;
    bool NeedsWrite = false;
};

// A missing file reads as the defaults with NeedsWrite; any other read
// failure is "read session runtime settings: <cause>". Blank text, text
// that is no JSON object and every missing or invalid setting fall back to
// the defaults with NeedsWrite; keys match exactly, others are ignored.
Result<NormalizedSettings> loadSessionRuntimeSettingsFromPath(std::string_view path);
// Loads and rewrites the file when needed; on failure the caller goes on
// with the defaults.
Result<SessionRuntimeSettings> ensureSessionRuntimeSettings(std::string_view root);
// Never writes and never reports: used where no bootstrap runs.
SessionRuntimeSettings loadSessionRuntimeSettingsOrDefault(std::string_view root);

// The file's 14 lines: each key and its help key, in table order.
std::string marshalSettingsWithHelp(const SessionRuntimeSettings& settings);
// Creates the folder when missing and replaces the file atomically.
Status writeSessionRuntimeSettings(std::string_view path, const SessionRuntimeSettings& settings);

// An integer setting's value, or its default when the value lies outside
// its range: every user checks again where it uses one.
std::int64_t effectiveSetting(const SessionRuntimeSettings& settings, SettingIndex setting);
// The same for a value of the setting held elsewhere.
std::int64_t effectiveSettingValue(std::int64_t value, SettingIndex setting);

// The review frequency rule: a prompt index of 0 or less, or a multiple of
// the frequency, allows a review.
bool reviewFrequencyAllowsStopReview(const State& st, const SessionRuntimeSettings& settings);
// The review budget rule: fewer reviews spent than the session may spend.
bool reviewBudgetAllowsStopReview(const State& st, const SessionRuntimeSettings& settings);
// The reasons the Stop gates record when a rule says no.
std::string reviewFrequencySkipReason(const State& st, const SessionRuntimeSettings& settings);
std::string reviewBudgetSkipReason(const State& st, const SessionRuntimeSettings& settings);

}  // namespace tarnwell
