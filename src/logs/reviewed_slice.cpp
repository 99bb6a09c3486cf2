#include "logs/reviewed_slice.h"

#include "base/text.h"
#include "logs/session_log.h"
#include "markdown/writer.h"
#include "os/fs.h"

namespace tarnwell {

namespace {

// The first id seen stays the first; every id moves the last.
void setReviewedTranscriptEventID(ReviewedSessionLogSlice& slice, std::string_view value) {
    std::string_view v = trimSpace(value);
    if (v.empty()) return;
    if (slice.FirstTranscriptEventID.empty()) slice.FirstTranscriptEventID = std::string(v);
    slice.LastTranscriptEventID = std::string(v);
}

}  // namespace

std::optional<SessionLogScan> scanReviewedSessionLog(std::string_view sessionLogPath) {
    auto file = fs::openFileToRead(sessionLogPath, fs::kMaxSessionLogBytes);
    if (!file) return std::nullopt;
    auto scan = scanSessionLogFile(*file, 0, 0);
    if (!scan) return std::nullopt;
    return std::move(*scan);
}

ReviewedSessionLogSlice reviewedSessionLogSlice(std::string_view sessionLogPath, const ReviewedEvidenceScope* scope,
                                                const std::optional<SessionLogScan>& scan) {
    ReviewedSessionLogSlice slice;
    slice.Scope = std::string(kFullCurrentSessionLogScope);
    slice.SessionLogPath = std::string(sessionLogPath);
    if (scope != nullptr) {
        if (!isBlank(scope->Scope)) slice.Scope = scope->Scope;
        if (!isBlank(scope->SessionLogPath)) slice.SessionLogPath = scope->SessionLogPath;
    }
    if (isBlank(slice.SessionLogPath) || trimSpace(slice.SessionLogPath) != trimSpace(sessionLogPath)) return slice;
    if (!scan || scan->Records == 0) return slice;
    slice.FirstSequence = 1;
    slice.LastSequence = static_cast<std::int64_t>(scan->Records);
    setReviewedTranscriptEventID(slice, scan->FirstEventID);
    setReviewedTranscriptEventID(slice, scan->LastEventID);
    return slice;
}

}  // namespace tarnwell
