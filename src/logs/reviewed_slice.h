#pragma once
// Which stretch of the session log a review covered: the log, the numbers of
// its first and last session-event blocks and the first and last transcript
// event ids those blocks reached. Taken from the log as it stands when the
// closeout starts, before the log is emptied or cut back.
#include <optional>
#include <string_view>

#include "logs/session_log.h"
#include "model/judgment.h"

namespace tarnwell {

inline constexpr std::string_view kFullCurrentSessionLogScope = "full-current-session-log";

// The session log as it stands, read in pieces (it may be larger than the
// memory the process may take); none when it cannot be read.
std::optional<SessionLogScan> scanReviewedSessionLog(std::string_view sessionLogPath);

// A slice of the session log at the path the program built, given that
// log's scan. The judgment's evidence scope, when given, may name another
// scope and another log path (it comes from the reviewer's answer); the
// slice records them, but its blocks and ids are filled in only when the
// path it names is the program's own, and from that log alone.
ReviewedSessionLogSlice buildReviewedSessionLogSlice(std::string_view sessionLogPath, const ReviewedEvidenceScope* scope,
                                                     const std::optional<SessionLogScan>& scan);

// Fills the sequences and event ids from the scan of the session log at
// builtSessionLogPath, provided the slice names that log (compared
// trimmed). No scan, or a log without event blocks, leaves the slice as it
// is.
void populateReviewedSessionLogSlice(ReviewedSessionLogSlice& slice, std::string_view builtSessionLogPath,
                                     const std::optional<SessionLogScan>& scan);

}  // namespace tarnwell
