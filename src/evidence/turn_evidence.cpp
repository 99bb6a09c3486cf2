/*
 * Folds one hook event and an optional transcript read into the turn evidence held in the session
 * State. absorbSessionTurnEvidence creates that evidence on first use and takes the prompt and
 * model from the event. It then builds a derived review summary from the read and the hook and
 * merges it in: strings are appended without repeats, each tool execution is merged into one
 * record per call and also appended to an activity timeline, and subagent events are deduplicated
 * and kept sorted. Gap reasons come from the read's status and from any field carrying the
 * truncation marker.
 */
#include "evidence/turn_evidence.h"

#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"
#include "evidence/hook_values.h"
#include "evidence/transcript_reader.h"
#include "model/state.h"

namespace tarnwell {

namespace {

// Any occurrence of the marker counts, so text that itself contains the marker reads as cut.
bool containsTruncation(std::string_view text) { return text.find(kTruncatedMarker) != std::string_view::npos; }

bool anyTruncated(const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(), [](const std::string& s) { return containsTruncation(s); });
}

// Arguments are judged by their compact text, which is itself bounded: arguments whose text runs
// past kDebugTextLimit code points get the marker there and so count as truncated.
bool executionsTruncated(const std::vector<ToolExecutionSummary>& list) {
    return std::any_of(list.begin(), list.end(), [](const ToolExecutionSummary& e) {
        return containsTruncation(e.Result) || containsTruncation(e.Error) ||
               containsTruncation(compactDebugValueText(e.Arguments));
    });
}

// The evidence persists in the state between events; only the turn's first absorbed event creates
// it, and later ones add to the same object.
SessionTurnEvidence& ensureSessionTurnEvidence(State& st) {
    if (!st.TurnEvidence) st.TurnEvidence = SessionTurnEvidence{};
    return *st.TurnEvidence;
}

bool debugSummaryContainsTruncatedData(const DerivedReviewSummary* s) {
    if (s == nullptr) return false;
    return anyTruncated(s->UserRequests) || anyTruncated(s->AssistantResponses) || anyTruncated(s->ReasoningText) ||
           anyTruncated(s->LoopRiskSignals) || containsTruncation(s->FinalObservableAssistantMessage) ||
           anyTruncated(s->DurableWritesOrChangedFiles) || anyTruncated(s->UsefulReferences) ||
           executionsTruncated(s->ToolExecutions) || executionsTruncated(s->FailedOrIncompleteTools);
}

// Walks events from the newest back and returns the trimmed ID of the first non-blank one; e.g.
// IDs "a", "b", "  " give "b". Empty for no read or no ID.
std::string lastTranscriptEventID(const TranscriptCapture* capture) {
    if (capture == nullptr) return {};
    for (auto it = capture->Events.rbegin(); it != capture->Events.rend(); ++it) {
        std::string_view id = trimSpace(it->ID);
        if (!id.empty()) return std::string(id);
    }
    return {};
}

std::string lastNonEmpty(const std::vector<std::string>& values) {
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        std::string_view t = trimSpace(*it);
        if (!t.empty()) return std::string(t);
    }
    return {};
}

// Completion wins over the earlier stages: completed with no success value gives "completed",
// otherwise "success" or "failure"; started or requested only gives "incomplete"; no flag gives
// empty, which callers treat as no status.
std::string sessionToolStatus(const ToolExecutionSummary& e) {
    if (e.Completed) {
        if (!e.Success) return "completed";
        return *e.Success ? "success" : "failure";
    }
    if (e.Started || e.Requested) return "incomplete";
    return {};
}

// `input`: the execution's arguments as trimmed compact text.
SessionToolRecord sessionToolRecordFromSummary(const ToolExecutionSummary& e, std::string_view input) {
    SessionToolRecord r;
    r.ToolCallID = trimmed(e.ToolCallID);
    r.Name = trimmed(e.Name);
    r.Input = std::string(input);
    r.Result = trimmed(e.Result);
    r.Status = trimmed(sessionToolStatus(e));
    return r;
}

bool sessionToolRecordEmpty(const SessionToolRecord& r) {
    return isBlank(r.ToolCallID) && isBlank(r.Name) && isBlank(r.Input) && isBlank(r.Result) && isBlank(r.Status);
}

bool sameSessionToolRecord(const SessionToolRecord& a, const SessionToolRecord& b) {
    return trimSpace(a.ToolCallID) == trimSpace(b.ToolCallID) && trimSpace(a.Name) == trimSpace(b.Name) &&
           trimSpace(a.Input) == trimSpace(b.Input) && trimSpace(a.Result) == trimSpace(b.Result) &&
           trimSpace(a.Status) == trimSpace(b.Status);
}

// With a call ID, only the ID matches and the first such record wins. Without one, a record
// matches by name and input while its status is "incomplete", so a later completion of a call
// without an ID closes the pending record instead of adding another.
SessionToolRecord* findSessionToolRecord(SessionTurnEvidence& evidence, std::string_view callID,
                                         std::string_view name, std::string_view input) {
    const std::string_view id = trimSpace(callID);
    const std::string_view n = trimSpace(name);
    const std::string_view in = trimSpace(input);
    for (SessionToolRecord& r : evidence.ToolRecords) {
        if (!id.empty()) {
            if (trimSpace(r.ToolCallID) == id) return &r;
        } else if (trimSpace(r.Name) == n && trimSpace(r.Input) == in && trimSpace(r.Status) == "incomplete") {
            return &r;
        }
    }
    return nullptr;
}

// Identity fields are filled only while blank, so the first values seen stay. A non-blank result
// replaces the old one, and any non-empty status replaces the old status, so "incomplete" moves to
// "success" but an execution with no stage flags leaves it.
void mergeSessionToolRecord(SessionTurnEvidence& evidence, const ToolExecutionSummary& e,
                            std::string_view input) {
    SessionToolRecord* r = findSessionToolRecord(evidence, e.ToolCallID, e.Name, input);
    if (r == nullptr) {
        r = &evidence.ToolRecords.emplace_back();
    }
    if (isBlank(r->ToolCallID)) r->ToolCallID = trimmed(e.ToolCallID);
    if (isBlank(r->Name)) r->Name = trimmed(e.Name);
    if (isBlank(r->Input)) r->Input = std::string(input);
    if (!isBlank(e.Result)) r->Result = trimmed(e.Result);
    if (std::string status = sessionToolStatus(e); !status.empty()) r->Status = std::move(status);
}

// The timeline keeps each state a call passes through; only an exact repeat of the last entry is
// skipped, and only when the record has a call ID, so records without one are always appended.
void appendSessionToolActivityRecord(SessionTurnEvidence& evidence, const ToolExecutionSummary& e,
                                     std::string_view input) {
    SessionToolRecord r = sessionToolRecordFromSummary(e, input);
    if (sessionToolRecordEmpty(r)) return;
    auto& timeline = evidence.ToolActivityTimeline;
    if (!timeline.empty() && !isBlank(r.ToolCallID) && sameSessionToolRecord(timeline.back(), r)) return;
    timeline.push_back(std::move(r));
}

// Events of the review agent's type are skipped, compared case-insensitively.
void mergeSessionSubagentEvent(SessionTurnEvidence& evidence, const SubagentSummary& event) {
    SessionSubagentActivity a{trimmed(event.AgentID), trimmed(event.AgentType), trimmed(event.Event)};
    if (equalFold(a.AgentType, kReviewAgentName)) return;
    auto& list = evidence.SubagentActivity;
    // Entries loaded from the state file count by their trimmed values.
    const bool known = std::any_of(list.begin(), list.end(), [&](const SessionSubagentActivity& x) {
        return trimSpace(x.AgentID) == a.AgentID && trimSpace(x.AgentType) == a.AgentType &&
               trimSpace(x.Event) == a.Event;
    });
    if (known) return;
    // Sorting after each insertion keeps the list ordered by type, then ID, then event, whatever
    // the order of arrival; the stable sort keeps entries that compare equal in their prior order.
    list.push_back(std::move(a));
    std::stable_sort(list.begin(), list.end(), [](const SessionSubagentActivity& x, const SessionSubagentActivity& y) {
        if (x.AgentType != y.AgentType) return x.AgentType < y.AgentType;
        if (x.AgentID != y.AgentID) return x.AgentID < y.AgentID;
        return x.Event < y.Event;
    });
}

}  // namespace

// Statuses not mapped here, such as cursor missing or event limit reached, pass through unchanged.
std::string sessionTranscriptStatus(const TranscriptCapture* capture) {
    if (capture == nullptr) return std::string(kTranscriptUnavailable);
    const std::string& s = capture->Status;
    if (s == kTranscriptMissing || s == kTranscriptUnreadable || s == kTranscriptUnsupported) {
        return std::string(kTranscriptUnavailable);
    }
    if (s == kTranscriptEmpty) return std::string(kTranscriptNoNewEvents);
    return s;
}

// At most one gap comes from the transcript status, plus one when any summary field is cut; e.g.
// an unreadable read with reason " no access " gives "Transcript evidence was unavailable: no
// access."
std::vector<std::string> sessionEvidenceGapReasons(const DerivedReviewSummary* summary,
                                                   const TranscriptCapture* capture) {
    std::vector<std::string> gaps;
    const std::string status = sessionTranscriptStatus(capture);
    if (status == kTranscriptUnavailable) {
        if (capture == nullptr || isBlank(capture->NoReadReason)) {
            gaps.emplace_back(
                "Transcript evidence was unavailable, so chronology outside the retained summary may be incomplete.");
        } else {
            gaps.push_back("Transcript evidence was unavailable: " + trimmed(capture->NoReadReason) + ".");
        }
    } else if (status == kTranscriptCursorMissing || status == kTranscriptEventLimitReached) {
        gaps.push_back("Transcript extraction reported " + status +
                       ", so chronology may be incomplete beyond the retained summary.");
    } else if (status == kTranscriptExtractedWithOversized) {
        gaps.emplace_back(
            "Transcript extraction summarized one or more oversized events, so some chronology was retained only as "
            "bounded summaries.");
    }
    if (debugSummaryContainsTruncatedData(summary)) {
        gaps.push_back("One or more retained fields were truncated to the helper text limit of " +
                       std::to_string(kDebugTextLimit) + " runes, so long payload details may be incomplete.");
    }
    return gaps;
}

// The prompt from a UserPromptSubmit hook is set first so the summary's last user request can
// override it; the model is only replaced by a non-blank one.
void absorbSessionTurnEvidence(State& st, const HookEvent& event, const TranscriptCapture* capture) {
    SessionTurnEvidence& ev = ensureSessionTurnEvidence(st);

    HookCapture hook = buildDebugHookCapture(event);
    if (hook.Kind == HookEventName::UserPromptSubmit && !isBlank(hook.Prompt)) ev.UserRequest = hook.Prompt;
    if (std::string model = trimmed(stringValue(&event.Model)); !model.empty()) ev.Model = std::move(model);

    // The hook capture is moved here, so it must not be read after this call.
    std::optional<DerivedReviewSummary> summary = buildDebugDerivedReviewSummary(capture, std::move(hook));
    if (summary) {
        const DerivedReviewSummary& s = *summary;
        if (std::string request = lastNonEmpty(s.UserRequests); !request.empty()) ev.UserRequest = std::move(request);
        appendUniqueTrimmedStrings(ev.RobotLogicTrace, s.ReasoningText);
        appendUniqueTrimmedStrings(ev.AssistantVisibleOutputHistory, s.AssistantResponses);
        // A final message from this summary wins; otherwise the last entry of the accumulated
        // history is used, which may come from an earlier event.
        if (!isBlank(s.FinalObservableAssistantMessage)) {
            ev.AssistantVisibleOutput = s.FinalObservableAssistantMessage;
        } else if (std::string last = lastNonEmpty(ev.AssistantVisibleOutputHistory); !last.empty()) {
            ev.AssistantVisibleOutput = std::move(last);
        }
        appendUniqueTrimmedStrings(ev.RobotLogic, s.ReasoningText);
        // The two lists are apart: one pass fills both, the arguments made
        // text once.
        for (const ToolExecutionSummary& e : s.ToolExecutions) {
            // The input text is computed once and used both to find the matching record and for
            // the timeline entry, so both see the same trimmed form.
            const std::string input = trimmed(compactDebugValueText(e.Arguments));
            mergeSessionToolRecord(ev, e, input);
            appendSessionToolActivityRecord(ev, e, input);
        }
        for (const SubagentSummary& a : s.SubagentEvents) mergeSessionSubagentEvent(ev, a);
        appendUniqueTrimmedStrings(ev.DurableWritesOrChangedFiles, s.DurableWritesOrChangedFiles);
        appendUniqueTrimmedStrings(ev.UsefulReferences, s.UsefulReferences);
        appendUniqueTrimmedStrings(ev.LoopWarnings, s.LoopRiskSignals);
        // Gap reasons are only added when a summary was built; without one, no gaps are recorded
        // for this event.
        appendUniqueTrimmedStrings(ev.EvidenceGaps, sessionEvidenceGapReasons(&s, capture));
    }
    // Without a read, the transcript fields keep their earlier values; with one, the reason is
    // overwritten even when blank, but the last event ID is replaced only when this read has one.
    if (capture != nullptr) {
        ev.TranscriptStatus = sessionTranscriptStatus(capture);
        ev.TranscriptNoReadReason = trimmed(capture->NoReadReason);
        if (std::string id = lastTranscriptEventID(capture); !id.empty()) ev.LastTranscriptEventID = std::move(id);
    }
}

}  // namespace tarnwell
