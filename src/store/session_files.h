#pragma once
// The files each session keeps in the Veskari root: the session's prefix
// (paths.h) followed by one suffix of this table. Building a path, telling a
// session's file apart in the purge and the ignore file's patterns all read
// these rows, so a suffix is written once.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnwell {

// How long another session's file is kept, after the two retention
// settings: a debug log for debug_retention_hours and only removed while
// debugging is on; every other file for session_log_retention_minutes.
enum class SessionFileRetention {
    NonDebug,
    Debug,
};

// One row per file, in the order the ignore file lists its patterns: the
// suffix after the session's prefix, the retention, and whether the ignore
// file holds the pattern "*" + suffix.
struct SessionFileRow {
    std::string_view suffix;
    SessionFileRetention retention;
    bool ignored;
};

enum SessionFileIndex : std::size_t {
    kSessionLogFile,
    kDebugLogFile,
    kAuditLogFile,
    kStateFile,
    kReviewRequestFile,
    kSessionFileCount,
};

inline constexpr std::array<SessionFileRow, kSessionFileCount> kSessionFileRows = {{
    {"-log.md", SessionFileRetention::NonDebug, true},
    {"-debug.md", SessionFileRetention::Debug, true},
    {"-audit.md", SessionFileRetention::NonDebug, true},
    {"-state.json", SessionFileRetention::NonDebug, true},
    {"-review-request.json", SessionFileRetention::NonDebug, true},
}};

// A name ending in two suffixes would be two files at once: the purge could
// keep a debug log by the wrong rule.
constexpr bool noSuffixEndsAnother() {
    for (const SessionFileRow& a : kSessionFileRows) {
        for (const SessionFileRow& b : kSessionFileRows) {
            if (&a != &b && a.suffix.ends_with(b.suffix)) return false;
        }
    }
    return true;
}
static_assert(noSuffixEndsAnother());

constexpr std::string_view sessionFileSuffix(SessionFileIndex file) { return kSessionFileRows[file].suffix; }

// The row whose suffix ends the name, or nothing for a name that is no
// session's file.
constexpr std::optional<SessionFileIndex> sessionFileNamed(std::string_view name) {
    for (std::size_t i = 0; i < kSessionFileCount; ++i) {
        if (name.ends_with(kSessionFileRows[i].suffix)) return static_cast<SessionFileIndex>(i);
    }
    return std::nullopt;
}

}  // namespace tarnwell
