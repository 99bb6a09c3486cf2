/*
 * Reads and writes the settings file, a JSON object. Loading parses the file with simdjson and
 * accepts debug only as a boolean, and each integer setting only as a whole number inside its
 * row's range. Anything else keeps the default and sets NeedsWrite, after which
 * ensureSessionRuntimeSettings rewrites the file from the template. Integer settings are reached
 * through kIntMembers, indexed in step with kSettingRows. At each use, effectiveSetting replaces
 * an out-of-range value with the default.
 */
#include "store/settings.h"

#include <cmath>
#include <optional>

#include "base/text.h"
#include "json/record_reader.h"
#include "json/simd.h"
#include "model/state.h"
#include "os/fs.h"
#include "store/paths.h"

namespace tarnwell {

namespace {

// The member of each row's value; "debug" is the boolean Debug.
constexpr std::array<std::int64_t SessionRuntimeSettings::*, kSettingCount> kIntMembers = {
    nullptr,
    &SessionRuntimeSettings::DebugRetentionHours,
    &SessionRuntimeSettings::PurgeTail,
    &SessionRuntimeSettings::ReviewFrequency,
    &SessionRuntimeSettings::MaxReviewsPerSession,
    &SessionRuntimeSettings::SessionLogRetentionMinutes,
};

using simdjson::dom::element;
using simdjson::dom::element_type;
using json::lastMemberNamed;

// The value of one integer setting when it is a whole JSON number within
// the row's range; nothing otherwise.
std::optional<std::int64_t> normalizedSessionRuntimeInt(simdjson::dom::object object, const SettingRow& row) {
    std::optional<element> v = lastMemberNamed(object, row.key);
    if (!v) return std::nullopt;
    // A missing key or a value that is not a JSON number gives nothing, and the caller keeps the
    // default.
    if (!json::isNumberType(v->type())) return std::nullopt;
    const double d = json::elementNumber(*v);
    // NaN and infinity fail isfinite, and 2.5 fails the trunc test, while 3.0 passes as 3.
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // Compare as doubles first so a huge number never reaches the cast.
    if (d < static_cast<double>(row.minimum) || d > static_cast<double>(row.maximum)) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// Never fails: anything unusable falls back to the defaults. The file is
// read straight from the parser, numbers as 64-bit floating point.
NormalizedSettings normalizedSessionRuntimeSettings(std::string_view bytes) {
    // NeedsWrite starts true, so every early return (blank, unparsable, null, not an object) asks
    // for the template. It turns false only once an object is found, and each unusable setting
    // sets it back.
    NormalizedSettings out{defaultSessionRuntimeSettings(), true};
    if (isBlank(bytes)) return out;
    simdjson::dom::parser parser;
    auto parsed = json::parseElement(parser, bytes);
    if (!parsed) return out;
    if (parsed->type() == element_type::NULL_VALUE) return out;  // no keys: every setting falls back
    if (parsed->type() != element_type::OBJECT) return out;
    const simdjson::dom::object object = parsed->get_object().value_unsafe();

    out.NeedsWrite = false;
    if (std::optional<element> debug = lastMemberNamed(object, kSettingRows[kDebugSetting].key);
        debug && debug->type() == element_type::BOOL) {
        out.Settings.Debug = debug->get_bool().value_unsafe();
    } else {
        out.NeedsWrite = true;
    }
    // Starts after debug, whose kIntMembers entry is nullptr. A valid value replaces the default,
    // while an invalid one leaves the default in place.
    for (std::size_t i = kDebugSetting + 1; i < kSettingCount; ++i) {
        if (auto value = normalizedSessionRuntimeInt(object, kSettingRows[i])) {
            out.Settings.*kIntMembers[i] = *value;
        } else {
            out.NeedsWrite = true;
        }
    }
    return out;
}

}  // namespace

std::string sessionSettingsPath(std::string_view root) { return joinPath({trimSpace(root), "settings.json"}); }

Result<NormalizedSettings> loadSessionRuntimeSettingsFromPath(std::string_view path) {
    auto bytes = fs::readFile(path);
    // A missing file is not an error: the defaults with NeedsWrite make
    // ensureSessionRuntimeSettings create it.
    if (!bytes && fs::isNotExist(bytes.error())) return NormalizedSettings{defaultSessionRuntimeSettings(), true};
    TW_TRY_NOTE(bytes, "read session runtime settings");
    return normalizedSessionRuntimeSettings(withoutByteOrderMark(*bytes));
}

Result<SessionRuntimeSettings> ensureSessionRuntimeSettings(std::string_view root) {
    std::string path = sessionSettingsPath(root);
    auto loaded = loadSessionRuntimeSettingsFromPath(path);
    TW_TRY(loaded);
    // A valid file is left as it is. A rewrite uses the template, so any unknown keys in the old
    // file are dropped.
    if (!loaded->NeedsWrite) return loaded->Settings;
    TW_TRY(writeSessionRuntimeSettings(path, loaded->Settings));
    return loaded->Settings;
}

SessionRuntimeSettings loadSessionRuntimeSettingsOrDefault(std::string_view root) {
    auto loaded = loadSessionRuntimeSettingsFromPath(sessionSettingsPath(root));
    // Any read failure, not only a missing file, yields the defaults.
    if (!loaded) return defaultSessionRuntimeSettings();
    return loaded->Settings;
}

std::string marshalSettingsWithHelp(const SessionRuntimeSettings& settings) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const SettingRow& row = kSettingRows[i];
        // Each key line ends with "," and every help line but the last does too, so the object
        // stays valid JSON. Example: a key line reads "purge_tail": 5, and the line below it holds
        // "purge_tail-help" with its text.
        std::string value = i == kDebugSetting ? (settings.Debug ? "true" : "false")
                                               : std::to_string(settings.*kIntMembers[i]);
        // The help texts hold nothing that needs escaping.
        out.append(row.keyIndent).append("\"").append(row.key).append("\": ").append(value).append(",\n");
        out.append(row.helpIndent).append("\"").append(row.key).append("-help\": \"").append(row.help).append("\"");
        out.append(i + 1 < kSettingCount ? ",\n" : "\n");
    }
    out.append("}\n");
    return out;
}

Status writeSessionRuntimeSettings(std::string_view path, const SessionRuntimeSettings& settings) {
    // Creates the parent folder first, so a fresh root gets its folder before the file is
    // replaced.
    TW_TRY_NOTE(fs::makeDirectories(fs::dirName(path), 0755), "create session runtime settings directory");
    TW_TRY_NOTE(fs::writeFileAtomically(path, marshalSettingsWithHelp(settings), 0644), "write session runtime settings");
    return {};
}

std::int64_t effectiveSettingValue(std::int64_t value, SettingIndex setting) {
    const SettingRow& row = kSettingRows[setting];
    // Example: a review_frequency of 0 lies below its minimum of 1 and gives the default 2, while
    // 7 is kept.
    return value < row.minimum || value > row.maximum ? row.fallback : value;
}

std::int64_t effectiveSetting(const SessionRuntimeSettings& settings, SettingIndex setting) {
    // Debug converts to 0 or 1, always inside its range, so the flag comes back unchanged.
    return effectiveSettingValue(setting == kDebugSetting ? settings.Debug : settings.*kIntMembers[setting], setting);
}

bool reviewFrequencyAllowsStopReview(const State& st, const SessionRuntimeSettings& settings) {
    std::int64_t n = st.UserPromptIndex;
    // With frequency 2, prompts 2, 4 and 6 allow a review, while 1 and 3 do not. effectiveSetting
    // keeps the divisor at 1 or more, so the modulo never divides by zero.
    if (n <= 0) return true;
    return n % effectiveSetting(settings, kReviewFrequencySetting) == 0;
}

bool reviewBudgetAllowsStopReview(const State& st, const SessionRuntimeSettings& settings) {
    std::int64_t spent = st.ReviewsSpentThisSession;
    // With the default of 5, a spent count of 0 to 4 allows a review and 5 does not.
    return spent < effectiveSetting(settings, kMaxReviewsPerSessionSetting);
}

std::string reviewFrequencySkipReason(const State& st, const SessionRuntimeSettings& settings) {
    // Counts an index of 0 or less as 1, as the turn id does, so the reason names the same turn.
    std::int64_t n = st.UserPromptIndex <= 0 ? 1 : st.UserPromptIndex;
    std::string f = std::to_string(effectiveSetting(settings, kReviewFrequencySetting));
    return "review skipped for eligible root turn " + std::to_string(n) + " because review_frequency=" + f +
           " only issues a hidden review on every " + f + "th eligible turn";
}

std::string reviewBudgetSkipReason(const State& st, const SessionRuntimeSettings& settings) {
    std::int64_t spent = st.ReviewsSpentThisSession;
    std::string m = std::to_string(effectiveSetting(settings, kMaxReviewsPerSessionSetting));
    return "review skipped because this session has already used all " + std::to_string(spent) + " of its " + m +
           " allowed hidden reviews (max_reviews_per_session=" + m + ")";
}

}  // namespace tarnwell
