#pragma once
// What a Stop does once the root turn's review was requested: record the
// outcome in the audit log, empty the session log (an accepted judgment that
// keeps a lesson) or cut it back to its retained tail, finalize the turn
// unless a diagnostic remains, save the state. The Stop always proceeds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/judgment.h"
#include "model/state.h"
#include "model/response.h"
#include "store/artifact_touches.h"
#include "store/settings.h"

namespace tarnwell {

inline constexpr std::string_view kNotStartedReason = "self-learning review was reserved but the agent did not invoke it";
inline constexpr std::string_view kMissingJudgmentReason = "no helper-owned semantic judgment payload was available";

// The most of a review answer the program takes in. The judgment parsed
// from an answer is kept in the state beside the answer itself, each text
// escaped (a byte may take six), so a larger answer could swell the state
// past what the program reads back; one this size keeps it far below.
inline constexpr std::size_t kMaxReviewAnswerBytes = std::size_t{1} << 20;  // 1 MiB

// The pending judgment kept for an answer larger than kMaxReviewAnswerBytes:
// nothing of it is read, only its size is noted. Its closeout records it as
// "invalid", saying why.
Judgment uncapturedReviewAnswer(std::size_t answerBytes);

// The closeout of the Stop of a turn with a pending closeout. sessionID is
// the event's (untrimmed): the logs it empties, cuts back and appends to are
// that session's. The response is always the continue response; the error
// is the audit append's, the state save's or "closeout aborted: ..." with
// the diagnostics that kept the turn unfinalized.
HandledEvent finalizeSpentStopReview(std::string_view root, std::string_view sessionID, State& st,
                                     const SessionRuntimeSettings& settings, ArtifactTouches& touches);

// The texts one after the other, "; " between them (none ahead of the
// first text that is not empty).
std::string joinedDiagnostics(const std::vector<std::string>& diagnostics);

// Appends the record to the audit log of the root and session, with no
// artifact touch: the out-of-date guard's record, whose debug record shows
// no touches.
Status appendAuditRecord(std::string_view root, std::string_view sessionID, const AuditRecord& record);

}  // namespace tarnwell
