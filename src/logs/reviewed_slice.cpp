#include "logs/reviewed_slice.h"

#include "base/text.h"
#include "markdown/reader.h"
#include "markdown/writer.h"
#include "os/fs.h"

namespace tarnwell {

namespace {

// The first id seen stays the first; every id moves the last.
void setReviewedTranscriptEventID(reviewedSessionLogSlice& slice, std::string_view value) {
    std::string_view v = trimSpace(value);
    if (v.empty()) return;
    if (slice.FirstTranscriptEventID.empty()) slice.FirstTranscriptEventID = std::string(v);
    slice.LastTranscriptEventID = std::string(v);
}

}  // namespace

reviewedSessionLogSlice buildReviewedSessionLogSlice(std::string_view sessionLogPath,
                                                     const reviewedEvidenceScope* scope) {
    reviewedSessionLogSlice slice;
    slice.Scope = std::string(kFullCurrentSessionLogScope);
    slice.SessionLogPath = std::string(sessionLogPath);
    if (scope != nullptr) {
        if (!isBlank(scope->Scope)) slice.Scope = scope->Scope;
        if (!isBlank(scope->SessionLogPath)) slice.SessionLogPath = scope->SessionLogPath;
    }
    populateReviewedSessionLogSlice(slice, sessionLogPath);
    return slice;
}

void populateReviewedSessionLogSlice(reviewedSessionLogSlice& slice, std::string_view builtSessionLogPath) {
    if (isBlank(slice.SessionLogPath)) return;
    if (trimSpace(slice.SessionLogPath) != trimSpace(builtSessionLogPath)) return;
    // The log is read as far as the closeout's cut-back reads it.
    auto text = fs::readFile(builtSessionLogPath, fs::kMaxSessionLogBytes);
    if (!text) return;
    std::int64_t sequence = 0;
    for (std::string_view block : splitMarkdownBlockViews(*text, kSessionEventHeading)) {
        ++sequence;
        if (slice.FirstSequence == 0) slice.FirstSequence = sequence;
        slice.LastSequence = sequence;
        // Fenced values carry text the program did not write itself (a user
        // request, a tool's output): a line in there that looks like an id
        // bullet names no event.
        bool inFence = false;
        for (std::string_view line : splitMarkdownLines(block)) {
            std::string_view t = trimSpace(line);
            if (t.starts_with("```")) {
                inFence = !inFence;
                continue;
            }
            if (inFence) continue;
            auto id = markdownBulletRawValue(t, "ID");
            if (!id) id = markdownBulletRawValue(t, "Last Rendered Event ID");
            if (id) setReviewedTranscriptEventID(slice, markdownUnquoteInline(*id));
        }
    }
}

}  // namespace tarnwell
