#include "store/settings.h"

#include <cmath>

#include "json/reader.h"
#include "store/fs.h"
#include "store/paths.h"
#include "store/state.h"
#include "store/text.h"

namespace tarnwell {

namespace {

struct intSetting {
    std::string_view key;
    std::int64_t minimum;
    std::int64_t maximum;
    std::int64_t sessionRuntimeSettings::*field;
};

// Field order is file order.
constexpr intSetting kIntSettings[] = {
    {"debug_retention_hours", 1, 168, &sessionRuntimeSettings::DebugRetentionHours},
    {"purge_tail", 1, 10, &sessionRuntimeSettings::PurgeTail},
    {"review_frequency", 1, 10, &sessionRuntimeSettings::ReviewFrequency},
    {"max_reviews_per_session", 1, 50, &sessionRuntimeSettings::MaxReviewsPerSession},
    {"session_log_retention_minutes", 1, 60, &sessionRuntimeSettings::SessionLogRetentionMinutes},
};

std::int64_t withinOr(std::int64_t value, std::int64_t minimum, std::int64_t maximum, std::int64_t fallback) {
    return value < minimum || value > maximum ? fallback : value;
}

void appendLine(std::string& out, std::string_view indent, std::string_view key, std::string_view value,
                bool comma) {
    out.append(indent);
    out.push_back('"');
    out.append(key);
    out.append("\": ");
    out.append(value);
    if (comma) out.push_back(',');
    out.push_back('\n');
}

std::string quotedHelp(std::string_view text) {
    // The help texts hold nothing that needs escaping.
    std::string q = "\"";
    q.append(text);
    q.push_back('"');
    return q;
}

}  // namespace

std::string sessionSettingsPath(std::string_view root) { return joinPath({trimSpace(root), "settings.json"}); }

std::optional<std::int64_t> normalizedSessionRuntimeInt(const json::Value& object, std::string_view key,
                                                        std::int64_t minimum, std::int64_t maximum) {
    const json::Value* v = object.find(key);
    if (v == nullptr || !v->isNumber()) return std::nullopt;
    double d = v->number;
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // Compare as doubles first so a huge number never reaches the cast.
    if (d < static_cast<double>(minimum) || d > static_cast<double>(maximum)) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

normalizedSettings normalizedSessionRuntimeSettings(std::string_view bytes) {
    normalizedSettings out{defaultSessionRuntimeSettings(), true};
    if (isBlank(bytes)) return out;
    auto parsed = json::parseJson(bytes);
    if (!parsed) return out;
    if (!parsed->isObject() && !parsed->isNull()) return out;
    const json::Value object = parsed->isNull() ? json::Value::makeObject() : std::move(*parsed);

    out.NeedsWrite = false;
    if (const json::Value* debug = object.find("debug"); debug != nullptr && debug->isBool()) {
        out.Settings.Debug = debug->boolean;
    } else {
        out.NeedsWrite = true;
    }
    for (const intSetting& s : kIntSettings) {
        if (auto value = normalizedSessionRuntimeInt(object, s.key, s.minimum, s.maximum)) {
            out.Settings.*s.field = *value;
        } else {
            out.NeedsWrite = true;
        }
    }
    return out;
}

Result<normalizedSettings> loadSessionRuntimeSettingsFromPath(std::string_view path) {
    auto bytes = fs::readFile(path);
    if (!bytes) {
        if (fs::isNotExist(bytes.error())) return normalizedSettings{defaultSessionRuntimeSettings(), true};
        return failWrapped("read session runtime settings", bytes.error());
    }
    return normalizedSessionRuntimeSettings(*bytes);
}

Result<sessionRuntimeSettings> ensureSessionRuntimeSettings(std::string_view root) {
    std::string path = sessionSettingsPath(root);
    auto loaded = loadSessionRuntimeSettingsFromPath(path);
    if (!loaded) return fail(loaded.error());
    if (!loaded->NeedsWrite) return loaded->Settings;
    TW_TRY(writeSessionRuntimeSettings(path, loaded->Settings));
    return loaded->Settings;
}

sessionRuntimeSettings loadSessionRuntimeSettingsOrDefault(std::string_view root) {
    auto loaded = loadSessionRuntimeSettingsFromPath(sessionSettingsPath(root));
    if (!loaded) return defaultSessionRuntimeSettings();
    return loaded->Settings;
}

std::string marshalSettingsWithHelp(const sessionRuntimeSettings& s) {
    constexpr std::string_view two = "  ";
    constexpr std::string_view tab = "\t";
    std::string out = "{\n";
    appendLine(out, two, "debug", s.Debug ? "true" : "false", true);
    appendLine(out, two, "debug-help",
               quotedHelp("Enable debug logging to .github/.veskari/. Valid: true or false. Default: false."), true);
    appendLine(out, tab, "debug_retention_hours", std::to_string(s.DebugRetentionHours), true);
    appendLine(out, tab, "debug_retention_hours-help",
               quotedHelp("When debug=true, delete debug artifacts older than this many hours from .github/.veskari/ "
                          "on every hook event. Applies to past sessions only - the current session is never purged. "
                          "Valid: 1-168. Default: 6."),
               true);
    appendLine(out, two, "purge_tail", std::to_string(s.PurgeTail), true);
    appendLine(out, two, "purge_tail-help",
               quotedHelp("Turns of session evidence retained after each review. Valid: 1-10. Default: 5."), true);
    appendLine(out, two, "review_frequency", std::to_string(s.ReviewFrequency), true);
    appendLine(out, two, "review_frequency-help",
               quotedHelp("Run a hidden review every N eligible turns. Valid: 1-10. Default: 2. To disable reviews "
                          "entirely, disable the Veskari plugin."),
               true);
    appendLine(out, two, "max_reviews_per_session", std::to_string(s.MaxReviewsPerSession), true);
    appendLine(out, two, "max_reviews_per_session-help",
               quotedHelp("Maximum hidden reviews allowed in a single session. Valid: 1-50. Default: 5."), true);
    appendLine(out, two, "session_log_retention_minutes", std::to_string(s.SessionLogRetentionMinutes), true);
    appendLine(out, tab, "session_log_retention_minutes-help",
               quotedHelp("Delete non-debug session artifacts older than this many minutes from .github/.veskari/ on "
                          "every hook event. Applies to past sessions only - the current session is never purged. "
                          "Valid: 1-60. Default: 15."),
               false);
    out.append("}\n");
    return out;
}

Status writeSessionRuntimeSettings(std::string_view path, const sessionRuntimeSettings& settings) {
    if (auto s = fs::makeDirectories(fs::dirName(path), 0755); !s) {
        return failWrapped("create session runtime settings directory", s.error());
    }
    if (auto s = fs::writeFileAtomically(path, marshalSettingsWithHelp(settings), 0644); !s) {
        return failWrapped("write session runtime settings", s.error());
    }
    return {};
}

std::int64_t effectiveReviewFrequency(const sessionRuntimeSettings& s) {
    return withinOr(s.ReviewFrequency, 1, 10, 2);
}
std::int64_t effectiveMaxReviewsPerSession(const sessionRuntimeSettings& s) {
    return withinOr(s.MaxReviewsPerSession, 1, 50, 5);
}
std::int64_t effectiveDebugRetentionHours(const sessionRuntimeSettings& s) {
    return withinOr(s.DebugRetentionHours, 1, 168, 6);
}
std::int64_t effectiveSessionLogRetentionMinutes(const sessionRuntimeSettings& s) {
    return withinOr(s.SessionLogRetentionMinutes, 1, 60, 15);
}

bool reviewFrequencyAllowsStopReview(const state* st, const sessionRuntimeSettings& settings) {
    std::int64_t n = st == nullptr ? 0 : st->UserPromptIndex;
    if (n <= 0) return true;
    return n % effectiveReviewFrequency(settings) == 0;
}

bool reviewBudgetAllowsStopReview(const state* st, const sessionRuntimeSettings& settings) {
    std::int64_t spent = st == nullptr ? 0 : st->ReviewsSpentThisSession;
    return spent < effectiveMaxReviewsPerSession(settings);
}

std::string reviewFrequencySkipReason(const state* st, const sessionRuntimeSettings& settings) {
    std::int64_t n = st == nullptr || st->UserPromptIndex <= 0 ? 1 : st->UserPromptIndex;
    std::string f = std::to_string(effectiveReviewFrequency(settings));
    return "review skipped for eligible root turn " + std::to_string(n) + " because review_frequency=" + f +
           " only issues a hidden review on every " + f + "th eligible turn";
}

std::string reviewBudgetSkipReason(const state* st, const sessionRuntimeSettings& settings) {
    std::int64_t spent = st == nullptr ? 0 : st->ReviewsSpentThisSession;
    std::string m = std::to_string(effectiveMaxReviewsPerSession(settings));
    return "review skipped because this session has already used all " + std::to_string(spent) + " of its " + m +
           " allowed hidden reviews (max_reviews_per_session=" + m + ")";
}

}  // namespace tarnwell
