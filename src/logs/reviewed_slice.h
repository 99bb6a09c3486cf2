#pragma once
// Which stretch of the session log a review covered: the log, the numbers of
// its first and last session-event blocks and the first and last transcript
// event ids those blocks reached. Built from the log as it stands when the
// closeout runs, before the log is emptied or cut back.
#include <string_view>

#include "model/judgment.h"

namespace tarnwell {

inline constexpr std::string_view kFullCurrentSessionLogScope = "full-current-session-log";

// A slice of the session log at the path the program built. The judgment's
// evidence scope, when given, may name another scope and another log path;
// the slice records them, but a log path named there is never opened (it
// comes from the reviewer's answer): the blocks and ids are filled in only
// when it names the program's own session log.
ReviewedSessionLogSlice buildReviewedSessionLogSlice(std::string_view sessionLogPath,
                                                     const ReviewedEvidenceScope* scope);

// Fills the sequences and event ids from the session log at
// builtSessionLogPath, provided the slice names that log (compared trimmed).
// A log that cannot be read leaves the slice as it is.
void populateReviewedSessionLogSlice(ReviewedSessionLogSlice& slice, std::string_view builtSessionLogPath);

}  // namespace tarnwell
