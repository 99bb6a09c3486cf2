// The three records of the debug log's context section, in the form the log
// shows them: a collection header at the given indent and the record's
// bullets one level deeper.
#include "evidence/transcript_records.h"
#include "model/response.h"
#include "model/state.h"
#include "logs/debug_log.h"
#include "markdown/writer.h"

namespace tarnwell {

namespace {

// A count shown only when above 0.
void appendPositiveCount(std::string& b, int indent, std::string_view label, std::int64_t value) {
    // Counts of 0 and below are left out.
    if (value > 0) appendMarkdownIndentedBullet(b, indent, label, markdownInline(std::to_string(value)));
}

}  // namespace

// A null context writes nothing, not even the collection header.
void appendMarkdownTranscriptRuntimeContext(std::string& b, int indent, std::string_view label,
                                            const TranscriptRuntimeContext* context) {
    if (context == nullptr) return;
    appendMarkdownIndentedCollectionHeader(b, indent, label);
    // Each bullet sits one level deeper than the header.
    const int in = indent + 1;
    appendMarkdownIndentedBullet(b, in, "Producer", markdownInline(context->Producer));
    appendMarkdownIndentedBullet(b, in, "Copilot Version", markdownInline(context->CopilotVersion));
    appendMarkdownIndentedBullet(b, in, "VS Code Version", markdownInline(context->VSCodeVersion));
}

void appendMarkdownStateSnapshotContext(std::string& b, int indent, std::string_view label, const State* snapshot) {
    // A null snapshot writes nothing, not even the collection header.
    if (snapshot == nullptr) return;
    const State& s = *snapshot;
    appendMarkdownIndentedCollectionHeader(b, indent, label);
    const int in = indent + 1;
    appendMarkdownIndentedBullet(b, in, "Session", markdownInline(s.SessionID));
    appendMarkdownIndentedBullet(b, in, "Workspace", markdownInline(s.CWD));
    appendMarkdownIndentedBullet(b, in, "Started At", markdownInline(s.StartedAt));
    appendMarkdownIndentedBullet(b, in, "Last Event At", markdownInline(s.LastEventAt));
    // The prompt index and the two per-turn counts go through appendPositiveCount, so a 0 is
    // omitted; the other fields have no such test here.
    appendPositiveCount(b, in, "User Prompt Index", s.UserPromptIndex);
    appendMarkdownIndentedBullet(b, in, "Current Root Turn", markdownInline(s.CurrentRootTurnID));
    appendMarkdownIndentedBoolBullet(b, in, "Current Root Turn Has Prompt", s.CurrentRootTurnHasPrompt);
    appendMarkdownIndentedBoolBullet(b, in, "Review Request Reserved For Turn", s.ReviewRequestReservedForTurn);
    appendMarkdownIndentedBoolBullet(b, in, "Review In Progress", s.ReviewInProgress);
    appendMarkdownIndentedBoolBullet(b, in, "Review Completed For Turn", s.ReviewCompletedForTurn);
    appendPositiveCount(b, in, "Stop Blocks Issued For Turn", s.StopBlocksIssuedForTurn);
    appendPositiveCount(b, in, "Self-Learning Invocations Started For Turn", s.SelfLearningInvocationsStartedForTurn);
    appendMarkdownIndentedBoolBullet(b, in, "Finalized For Turn", s.FinalizedForTurn);
    appendMarkdownIndentedBullet(b, in, "Transcript Path", markdownInline(s.DebugTranscriptPath));
    appendMarkdownIndentedBullet(b, in, "Transcript Cursor", markdownInline(s.DebugTranscriptLastEventID));
    appendMarkdownIndentedBoolBullet(b, in, "Self-Learning Review Active", s.SelfLearningReviewActive);
    appendMarkdownIndentedBullet(b, in, "Self-Learning Agent ID", markdownInline(s.SelfLearningAgentID));
    // The abort reason may span several lines, so it keeps its line breaks.
    appendMarkdownIndentedBullet(b, in, "Stop Review Abort Reason", markdownMultilineAwareValue(s.StopReviewAbortReason));
}

void appendMarkdownHookResponseContext(std::string& b, int indent, std::string_view label,
                                       const HookResponse* response) {
    // A null response writes nothing, not even the collection header.
    if (response == nullptr) return;
    appendMarkdownIndentedCollectionHeader(b, indent, label);
    const int in = indent + 1;
    appendMarkdownIndentedBoolBullet(b, in, "Continue", response->Continue);
    appendMarkdownIndentedBullet(b, in, "System Message", markdownMultilineAwareValue(response->SystemMessage));
    // Without hook-specific output only Continue and System Message are written.
    if (!response->HookSpecificOutput) return;
    // The additional context (where the review request lies) is not shown.
    const HookSpecificOutput& h = *response->HookSpecificOutput;
    appendMarkdownIndentedBullet(b, in, "Hook Event", markdownInline(h.HookEventName));
    appendMarkdownIndentedBullet(b, in, "Decision", markdownInline(h.Decision));
    appendMarkdownIndentedBullet(b, in, "Reason", markdownMultilineAwareValue(h.Reason));
    appendMarkdownIndentedBullet(b, in, "Permission Decision", markdownInline(h.PermissionDecision));
    appendMarkdownIndentedBullet(b, in, "Permission Decision Reason",
                                 markdownMultilineAwareValue(h.PermissionDecisionReason));
}

}  // namespace tarnwell
