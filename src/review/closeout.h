#pragma once
// What a Stop does once the root turn's review was requested. It reads the
// session log once, decides the outcome from that and the state, then
// writes: the outcome's record in the audit log, the state through the
// Stop's one save, and the session log emptied (an accepted judgment that
// keeps a lesson) or cut back to its retained tail. The turn is finalized
// unless a diagnostic remains. The Stop always proceeds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/judgment.h"
#include "model/state.h"
#include "model/response.h"
#include "review/stop_context.h"
#include "store/artifact_touches.h"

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

// The closeout of the Stop of a turn with a pending closeout. The logs it
// empties, cuts back and appends to are those of the event's session
// (ctx.SessionID, untrimmed); the state is saved through ctx.Save. The
// response is always the continue response; the error is the audit
// append's, the state save's or "closeout aborted: ..." with the
// diagnostics that kept the turn unfinalized.
HandledEvent finalizeSpentStopReview(const StopReviewContext& ctx, State& st, ArtifactTouches& touches);

// The texts one after the other, "; " between them (none ahead of the
// first text that is not empty).
std::string joinedDiagnostics(const std::vector<std::string>& diagnostics);

// Appends the record to the audit log of the root and session, with no
// artifact touch: the out-of-date guard's record, whose debug record shows
// no touches.
Status appendAuditRecord(std::string_view root, std::string_view sessionID, const AuditRecord& record);

}  // namespace tarnwell
