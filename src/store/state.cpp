/*
 * Keeps one session's state record as an indented JSON file, reading it back and moving each user
 * turn's review through its stages. marshalState and decodeState must list the same keys for a
 * saved file to load back. loadPersistedState reads a blank file twice before it gives up,
 * persistState skips a state with no session id, and loadSessionStateAndJudgment adds a judgment
 * from the state or the audit log. Root-turn helpers number turns from the prompt index and clear
 * the per-turn fields on each new turn. The note* mutators change the review flags, the block
 * count and the abort reason.
 */
#include "store/state.h"

#include <cstdio>

#include "json/decode.h"
#include "json/reader.h"
#include "json/writer.h"
#include "records/audit_reader.h"
#include "store/clone.h"
#include "store/fs.h"
#include "store/paths.h"
#include "store/text.h"

namespace tarnwell {

// The first four strings are always written. The later members go through helpers named to skip
// empty, false or zero values, and the two records appear only when set.
std::string marshalState(const state& st) {
    using namespace json;
    Writer w;
    w.indent = true;
    beginObject(w);
    writeStringMember(w, "session_id", st.SessionID);
    writeStringMember(w, "cwd", st.CWD);
    writeStringMember(w, "started_at", st.StartedAt);
    writeStringMember(w, "last_event_at", st.LastEventAt);
    writeBoolMemberNonempty(w, "mid_session_join", st.MidSessionJoin);
    if (st.TurnEvidence) {
        writeKey(w, "turn_evidence");
        writeSessionTurnEvidenceJson(w, *st.TurnEvidence);
    }
    if (st.PendingSemanticJudgment) {
        writeKey(w, "pending_semantic_judgment");
        writeJudgmentJson(w, *st.PendingSemanticJudgment);
    }
    writeIntMemberNonzero(w, "user_prompt_index", st.UserPromptIndex);
    writeStringMemberNonempty(w, "current_root_turn_id", st.CurrentRootTurnID);
    writeBoolMemberNonempty(w, "current_root_turn_has_prompt", st.CurrentRootTurnHasPrompt);
    writeBoolMemberNonempty(w, "review_request_reserved_for_turn", st.ReviewRequestReservedForTurn);
    writeBoolMemberNonempty(w, "review_in_progress", st.ReviewInProgress);
    writeBoolMemberNonempty(w, "review_completed_for_turn", st.ReviewCompletedForTurn);
    writeIntMemberNonzero(w, "stop_blocks_issued_for_turn", st.StopBlocksIssuedForTurn);
    writeIntMemberNonzero(w, "self_learning_invocations_started_for_turn", st.SelfLearningInvocationsStartedForTurn);
    writeBoolMemberNonempty(w, "finalized_for_turn", st.FinalizedForTurn);
    writeStringMemberNonempty(w, "debug_transcript_path", st.DebugTranscriptPath);
    writeStringMemberNonempty(w, "debug_transcript_last_event_id", st.DebugTranscriptLastEventID);
    writeBoolMemberNonempty(w, "self_learning_review_active", st.SelfLearningReviewActive);
    writeStringMemberNonempty(w, "self_learning_agent_id", st.SelfLearningAgentID);
    writeStringMemberNonempty(w, "self_learning_review_started_at", st.SelfLearningReviewStartedAt);
    writeStringMemberNonempty(w, "self_learning_review_ended_at", st.SelfLearningReviewEndedAt);
    writeStringMemberNonempty(w, "stop_review_last_request_reason", st.StopReviewLastRequestReason);
    writeStringMemberNonempty(w, "stop_review_last_requested_at", st.StopReviewLastRequestedAt);
    writeStringMemberNonempty(w, "stop_review_abort_reason", st.StopReviewAbortReason);
    writeIntMemberNonzero(w, "reviews_spent_this_session", st.ReviewsSpentThisSession);
    endObject(w);
    w.out.push_back('\n');
    return std::move(w.out);
}

namespace {

// Reads keys in the order marshalState writes them, and TW_TRY returns the first failing field's
// error. A key spelled differently here than in marshalState would be saved but never read back.
Status decodeState(const json::Value& o, state& st) {
    using namespace json;
    TW_TRY(readString(o, "session_id", st.SessionID));
    TW_TRY(readString(o, "cwd", st.CWD));
    TW_TRY(readString(o, "started_at", st.StartedAt));
    TW_TRY(readString(o, "last_event_at", st.LastEventAt));
    TW_TRY(readBool(o, "mid_session_join", st.MidSessionJoin));
    TW_TRY(readRecord(o, "turn_evidence", st.TurnEvidence, decodeSessionTurnEvidence));
    TW_TRY(readRecord(o, "pending_semantic_judgment", st.PendingSemanticJudgment, decodeJudgment));
    TW_TRY(readInt(o, "user_prompt_index", st.UserPromptIndex));
    TW_TRY(readString(o, "current_root_turn_id", st.CurrentRootTurnID));
    TW_TRY(readBool(o, "current_root_turn_has_prompt", st.CurrentRootTurnHasPrompt));
    TW_TRY(readBool(o, "review_request_reserved_for_turn", st.ReviewRequestReservedForTurn));
    TW_TRY(readBool(o, "review_in_progress", st.ReviewInProgress));
    TW_TRY(readBool(o, "review_completed_for_turn", st.ReviewCompletedForTurn));
    TW_TRY(readInt(o, "stop_blocks_issued_for_turn", st.StopBlocksIssuedForTurn));
    TW_TRY(readInt(o, "self_learning_invocations_started_for_turn", st.SelfLearningInvocationsStartedForTurn));
    TW_TRY(readBool(o, "finalized_for_turn", st.FinalizedForTurn));
    TW_TRY(readString(o, "debug_transcript_path", st.DebugTranscriptPath));
    TW_TRY(readString(o, "debug_transcript_last_event_id", st.DebugTranscriptLastEventID));
    TW_TRY(readBool(o, "self_learning_review_active", st.SelfLearningReviewActive));
    TW_TRY(readString(o, "self_learning_agent_id", st.SelfLearningAgentID));
    TW_TRY(readString(o, "self_learning_review_started_at", st.SelfLearningReviewStartedAt));
    TW_TRY(readString(o, "self_learning_review_ended_at", st.SelfLearningReviewEndedAt));
    TW_TRY(readString(o, "stop_review_last_request_reason", st.StopReviewLastRequestReason));
    TW_TRY(readString(o, "stop_review_last_requested_at", st.StopReviewLastRequestedAt));
    TW_TRY(readString(o, "stop_review_abort_reason", st.StopReviewAbortReason));
    return readInt(o, "reviews_spent_this_session", st.ReviewsSpentThisSession);
}

}  // namespace

// A syntax error from parseJson is returned as it is, and decoding errors come from decodeDocument
// with the label "state".
Result<state> parseState(std::string_view bytes) {
    auto doc = json::parseJson(bytes);
    if (!doc) return fail(doc.error());
    return json::decodeDocument<state>(*doc, "state", decodeState);
}

Result<std::optional<state>> loadPersistedState(std::string_view root, std::string_view sessionID) {
    std::string path = statePath(root, sessionID);
    auto bytes = fs::readFile(path);
    if (!bytes) {
        // A missing file on the first read is no error: the session simply has no state yet.
        if (fs::isNotExist(bytes.error())) return std::optional<state>{};
        return failWrapped("read persisted state", bytes.error());
    }
    if (isBlank(*bytes)) {
        // A writer may be between truncation and content; look once more, at once.
        bytes = fs::readFile(path);
        if (!bytes) {
            if (fs::isNotExist(bytes.error())) {
                // On the retry a missing file is an error, unlike on the first read, since a file
                // was there a moment before.
                return fail("read persisted state retry: state file disappeared during reload");
            }
            return failWrapped("read persisted state retry", bytes.error());
        }
        // A second blank read is an error rather than "no state".
        if (isBlank(*bytes)) return fail("read persisted state: state file was empty");
    }
    auto parsed = parseState(*bytes);
    if (!parsed) return failWrapped("parse persisted state", parsed.error());
    // Records saved without a session id take the one the caller asked for.
    if (parsed->SessionID.empty()) parsed->SessionID = std::string(sessionID);
    return std::optional<state>(std::move(*parsed));
}

Status persistState(std::string_view root, const state* st) {
    // A null state or a blank session id returns success without touching the disk.
    if (st == nullptr || isBlank(st->SessionID)) return {};
    std::string path = statePath(root, st->SessionID);
    // The state directory is created with mode 0755 before the atomic write of the 0644 file.
    if (auto s = fs::makeDirectories(fs::dirName(path), 0755); !s) {
        return failWrapped("create persisted state directory", s.error());
    }
    if (auto s = fs::writeFileAtomically(path, marshalState(*st), 0644); !s) {
        return failWrapped("write persisted state", s.error());
    }
    return {};
}

// A load error fills only Err, and a missing file returns everything empty. A judgment is looked
// for only with withJudgment and a non-blank CurrentRootTurnID. A pending judgment wins over the
// audit log, and an audit read error keeps the loaded State beside Err.
loadedSession loadSessionStateAndJudgment(std::string_view root, std::string_view sessionID, bool withJudgment) {
    loadedSession out;
    auto loaded = loadPersistedState(root, sessionID);
    if (!loaded) {
        out.Err = loaded.error();
        return out;
    }
    if (!*loaded) return out;
    out.State = std::move(**loaded);
    if (!withJudgment || isBlank(out.State->CurrentRootTurnID)) return out;
    if (out.State->PendingSemanticJudgment) {
        // Cloned rather than moved, so the returned State still holds its pending judgment.
        out.Judgment = cloneJudgment(out.State->PendingSemanticJudgment);
        return out;
    }
    auto reloaded = loadAuditMarkdownJudgment(auditLogPathForTurn(root, sessionID), sessionID);
    if (!reloaded) {
        out.Err = reloaded.error();
        return out;
    }
    out.Judgment = std::move(*reloaded);
    return out;
}

// An event without a timestamp is stamped with the current UTC time, and StartedAt and LastEventAt
// share that one value.
state newState(const hookEvent& event) {
    std::string time = stringValue(event, "timestamp");
    if (time.empty()) time = utcNowISO();
    state st;
    st.SessionID = stringValue(event, "session_id");
    st.CWD = stringValue(event, "cwd");
    st.StartedAt = time;
    st.LastEventAt = time;
    return st;
}

// Indexes of zero or below become 1. The width is at least five digits and is never cut, so 7
// gives "turn-00007" and 123456 gives "turn-123456". The 32-byte buffer holds the prefix, any
// int64 and the terminator.
std::string rootTurnIDForPromptIndex(std::int64_t index) {
    if (index <= 0) index = 1;
    char buf[32];
    std::snprintf(buf, sizeof buf, "turn-%05lld", static_cast<long long>(index));
    return buf;
}

void setCurrentRootTurn(state* st, std::int64_t index, bool hasPrompt) {
    if (st == nullptr) return;
    // Uses the same clamp as rootTurnIDForPromptIndex, so the stored index and the id always
    // agree.
    st->UserPromptIndex = index <= 0 ? 1 : index;
    st->CurrentRootTurnID = rootTurnIDForPromptIndex(st->UserPromptIndex);
    resetCurrentRootTurnState(st);
    // resetCurrentRootTurnState leaves this flag alone, so it is set here.
    st->CurrentRootTurnHasPrompt = hasPrompt;
}

// Clears only per-turn fields. The session id, cwd, times, MidSessionJoin, prompt index, root turn
// id and its prompt flag, debug transcript fields and ReviewsSpentThisSession survive.
void resetCurrentRootTurnState(state* st) {
    if (st == nullptr) return;
    st->TurnEvidence.reset();
    st->PendingSemanticJudgment.reset();
    st->ReviewRequestReservedForTurn = false;
    st->ReviewInProgress = false;
    st->ReviewCompletedForTurn = false;
    st->FinalizedForTurn = false;
    st->SelfLearningReviewActive = false;
    st->StopBlocksIssuedForTurn = 0;
    st->SelfLearningInvocationsStartedForTurn = 0;
    st->SelfLearningAgentID.clear();
    st->SelfLearningReviewStartedAt.clear();
    st->SelfLearningReviewEndedAt.clear();
    st->StopReviewLastRequestReason.clear();
    st->StopReviewLastRequestedAt.clear();
    st->StopReviewAbortReason.clear();
}

void ensureCurrentRootTurn(state* st) {
    // Does nothing once a root turn exists. Otherwise it opens one at the stored index, with 0
    // becoming 1, marked as having no prompt.
    if (st == nullptr || !isBlank(st->CurrentRootTurnID)) return;
    setCurrentRootTurn(st, st->UserPromptIndex, false);
}

void noteUserPromptSubmitted(state* st) {
    if (st == nullptr) return;
    // With no turn yet, the first turn is opened at index 1. A turn that already has a prompt
    // moves to the next index: index 3 becomes "turn-00004" with fresh per-turn fields. A turn
    // opened without a prompt takes this prompt, keeps its index and fields, and only loses
    // FinalizedForTurn.
    if (isBlank(st->CurrentRootTurnID)) {
        setCurrentRootTurn(st, 1, true);
    } else if (st->CurrentRootTurnHasPrompt) {
        setCurrentRootTurn(st, st->UserPromptIndex + 1, true);
    } else {
        st->CurrentRootTurnHasPrompt = true;
        st->FinalizedForTurn = false;
    }
}

// Reserves the turn's review and counts one more stop block. It clears any earlier abort reason
// and leaves ReviewsSpentThisSession untouched.
void noteStopReviewRequest(state& st, std::string_view time) {
    st.StopBlocksIssuedForTurn += 1;
    st.ReviewRequestReservedForTurn = true;
    st.ReviewInProgress = true;
    st.FinalizedForTurn = false;
    st.StopReviewLastRequestReason = "stop-review-request";
    st.StopReviewLastRequestedAt = std::string(time);
    st.StopReviewAbortReason.clear();
}

// Undoes noteStopReviewRequest without letting the block count go below zero, and keeps the reason
// as the abort reason.
void rollbackStopReviewRequest(state& st, std::string_view reason) {
    if (st.StopBlocksIssuedForTurn > 0) st.StopBlocksIssuedForTurn -= 1;
    st.ReviewRequestReservedForTurn = false;
    st.ReviewInProgress = false;
    st.StopReviewLastRequestReason.clear();
    st.StopReviewLastRequestedAt.clear();
    st.StopReviewAbortReason = std::string(reason);
    st.FinalizedForTurn = false;
}

// Leaves the reservation and the block count as they were, so stopReviewRequestLimitReached still
// reports the request.
void noteStopReviewAbort(state& st, std::string_view reason) {
    st.ReviewInProgress = false;
    st.StopReviewAbortReason = std::string(reason);
}

// Like an abort, and it also marks the turn finalized.
void noteStopReviewSkipped(state& st, std::string_view reason) {
    noteStopReviewAbort(st, reason);
    st.FinalizedForTurn = true;
}

// Records the reason only; no flag or counter changes.
void noteStopReviewLimitDrop(state& st, std::string_view reason) { st.StopReviewAbortReason = std::string(reason); }

// One block per turn is the limit: a count of 0 is false and 1 or more is true. Only a rollback or
// a new root turn lowers the count.
bool stopReviewRequestLimitReached(const state& st) { return st.StopBlocksIssuedForTurn > 0; }

}  // namespace tarnwell
