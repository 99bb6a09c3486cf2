/*
 * Records which part of the session log a review covered. scanReviewedSessionLog scans the whole
 * log, buildReviewedSessionLogSlice starts from the full-log scope and the built path and lets the
 * judgment's evidence scope override them, and populateReviewedSessionLogSlice fills the sequences
 * and transcript event ids only when the slice's path matches the built one.
 */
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
    // A log that cannot be opened or scanned gives no scan, so the slice gets no sequences rather
    // than an error.
    if (!file) return std::nullopt;
    // The block count and event ids are counted for every block, whatever the keep and turn given
    // here would retain.
    auto scan = scanSessionLogFile(*file, 0, 0);
    if (!scan) return std::nullopt;
    return std::move(*scan);
}

ReviewedSessionLogSlice buildReviewedSessionLogSlice(std::string_view sessionLogPath, const ReviewedEvidenceScope* scope,
                                                     const std::optional<SessionLogScan>& scan) {
    ReviewedSessionLogSlice slice;
    slice.Scope = std::string(kFullCurrentSessionLogScope);
    slice.SessionLogPath = std::string(sessionLogPath);
    if (scope != nullptr) {
        if (!isBlank(scope->Scope)) slice.Scope = scope->Scope;
        if (!isBlank(scope->SessionLogPath)) slice.SessionLogPath = scope->SessionLogPath;
    }
    populateReviewedSessionLogSlice(slice, sessionLogPath, scan);
    return slice;
}

void populateReviewedSessionLogSlice(ReviewedSessionLogSlice& slice, std::string_view builtSessionLogPath,
                                     const std::optional<SessionLogScan>& scan) {
    if (isBlank(slice.SessionLogPath)) return;
    if (trimSpace(slice.SessionLogPath) != trimSpace(builtSessionLogPath)) return;
    if (!scan || scan->Records == 0) return;
    // A first sequence already set is kept; otherwise blocks count from 1, so a scan of 5 blocks
    // gives 1 to 5.
    if (slice.FirstSequence == 0) slice.FirstSequence = 1;
    slice.LastSequence = static_cast<std::int64_t>(scan->Records);
    // First id, then last: with "e1" and "e9" and both fields empty before, the slice gets e1
    // first and e9 last; a blank id is skipped.
    setReviewedTranscriptEventID(slice, scan->FirstEventID);
    setReviewedTranscriptEventID(slice, scan->LastEventID);
}

}  // namespace tarnwell
