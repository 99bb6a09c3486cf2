/*
 * Renders the transcript section of a debug-log record into a markdown buffer: first the bullets
 * for the read's outcome and limits, then, when they have entries, the per-type event counts and a
 * numbered list of kept events. Each event shows its ID, timestamp and parent, then either the
 * oversized-event summary or the fields renderEventData picks for its type. Attachments and tool
 * requests collapse to one-line summaries through joinParts. Every bullet under an event sits one
 * indent deeper than its numbered line.
 */
#include "logs/debug_transcript.h"

#include <string_view>
#include <vector>

#include "evidence/hook_values.h"
#include "markdown/writer.h"

namespace tarnwell {

namespace {

// Empty parts are skipped before the separator is decided, so {"file", "", "a.txt"} gives "file |
// a.txt" and a list of empty parts gives empty text.
std::string joinParts(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out.append(" | ");
        out.append(part);
    }
    return out;
}

// A size as the host sent it: text as it stands, a number or boolean in its
// plain form, anything else as compact JSON.
std::string sizeText(const json::Value& size) {
    if (size.isString()) return size.string;
    if (size.isNumber()) return markdownPlainNumber(size.number);
    if (size.isBool()) return size.boolean ? "true" : "false";
    return compactDebugValueText(size);
}

// Each helper writes one bullet at indent 1, under the numbered event line; they differ only in
// how the value is formatted: inline for one-line values, multiline-aware for free text such as
// content or reasons, and a count turned to decimal text first.
void inlineBullet(std::string& b, std::string_view label, std::string_view value) {
    appendMarkdownIndentedBullet(b, 1, label, markdownInline(value));
}

void awareBullet(std::string& b, std::string_view label, std::string_view value) {
    appendMarkdownIndentedBullet(b, 1, label, markdownMultilineAwareValue(value));
}

void countBullet(std::string& b, std::string_view label, std::int64_t value) {
    appendMarkdownIndentedBullet(b, 1, label, markdownInline(std::to_string(value)));
}

// Fields are chosen by the event's type text; a type not listed here adds nothing beyond the
// common bullets, so a new type needs its own branch for its data to show.
void renderEventData(std::string& b, std::string_view type, const TranscriptEventData& d) {
    if (type == "session.start") {
        inlineBullet(b, "Session ID", d.SessionID);
        inlineBullet(b, "Start Time", d.StartTime);
        appendMarkdownIndentedAnyBullet(b, "Version", &d.Version);
    } else if (type == "user.message") {
        awareBullet(b, "Content", d.Content);
        // Each attachment gets its own bullet, with the same "Attachment" label repeated.
        for (const AttachmentMeta& a : d.Attachments) inlineBullet(b, "Attachment", renderAttachmentSummary(a));
    } else if (type == "assistant.turn_start" || type == "assistant.turn_end") {
        inlineBullet(b, "Turn ID", d.TurnID);
    } else if (type == "assistant.message") {
        inlineBullet(b, "Message ID", d.MessageID);
        awareBullet(b, "Content", d.Content);
        for (const ToolRequest& r : d.ToolRequests) inlineBullet(b, "Tool Request", renderToolRequestSummary(r));
        awareBullet(b, "Reasoning Text", d.ReasoningText);
        // Each diagnostic-reasoning entry becomes one bullet whose label is the key taken from the
        // transcript, passed through markdownLineSafeText.
        for (const auto& [key, text] : d.DiagnosticReasoning) awareBullet(b, markdownLineSafeText(key), text);
    } else if (type == "tool.execution_start") {
        inlineBullet(b, "Tool Call ID", d.ToolCallID);
        inlineBullet(b, "Tool Name", d.ToolName);
        appendMarkdownIndentedAnyBullet(b, "Arguments", &d.Arguments);
    } else if (type == "tool.execution_complete") {
        inlineBullet(b, "Tool Call ID", d.ToolCallID);
        // The bool helper takes the indent itself, so 1 keeps it level with the other bullets of
        // the event.
        appendMarkdownIndentedBoolBullet(b, 1, "Success", d.Success);
        awareBullet(b, "Error", d.Error);
        appendMarkdownIndentedAnyBullet(b, "Result Summary", &d.ResultSummary);
    }
}

// Written instead of the event's data; the literal "true" bullet marks the event as oversized in
// the rendered text.
void renderTranscriptOversizedEventMarkdown(std::string& b, const OversizedEvent& s) {
    inlineBullet(b, "Oversized Event", "true");
    inlineBullet(b, "Event ID", s.EventID);
    inlineBullet(b, "Event Type", s.EventType);
    // Both byte counts are shown even when 0.
    countBullet(b, "Observed Bytes", s.ObservedBytes);
    countBullet(b, "Max Event Bytes", s.MaxBytes);
    inlineBullet(b, "Handling Decision", s.HandlingDecision);
    awareBullet(b, "Reason", s.Reason);
}

// One numbered event; position counts from 0.
void renderTranscriptEventMarkdown(std::string& b, std::size_t position, const TranscriptEvent& event) {
    // Positions start at 0 but the list counts from 1: position 0 renders as "1. " followed by the
    // event type.
    b.append(std::to_string(position + 1)).append(". ").append(markdownInline(event.Type)).push_back('\n');
    inlineBullet(b, "ID", event.ID);
    inlineBullet(b, "Timestamp", event.Timestamp);
    inlineBullet(b, "Parent ID", event.ParentID);
    // An oversized event returns right after its summary, so its Data is not rendered even when it
    // is set.
    if (event.Oversized) {
        renderTranscriptOversizedEventMarkdown(b, *event.Oversized);
        return;
    }
    // An event without data shows only the three common bullets.
    if (event.Data) renderEventData(b, event.Type, *event.Data);
}

}  // namespace

// The read bullets are written for every capture, even an empty one; each subsection appears only
// when it has entries and is closed by a blank line.
void renderTranscriptMarkdown(std::string& b, const TranscriptCapture& c) {
    b.append("### Transcript\n");
    appendMarkdownBullet(b, "Path", markdownInline(c.Path));
    appendMarkdownBullet(b, "Read At", markdownInline(c.ReadAt));
    appendMarkdownBullet(b, "Status", markdownInline(c.Status));
    appendMarkdownBullet(b, "No Read Reason", markdownMultilineAwareValue(c.NoReadReason));
    appendMarkdownIntBullet(b, "Original Bytes", c.OriginalBytes);
    appendMarkdownIntBullet(b, "Captured Bytes", c.CapturedBytes);
    appendMarkdownIntBullet(b, "Max Event Bytes", c.MaxBytes);
    appendMarkdownIntBullet(b, "Max Events", c.MaxEvents);
    appendMarkdownIntBullet(b, "Omitted Event Count", c.OmittedEventCount);
    b.push_back('\n');
    if (!c.EventCounts.empty()) {
        b.append("#### Event Counts\n");
        // The map keeps its types in byte order.
        for (const auto& [type, count] : c.EventCounts) {
            appendMarkdownBullet(b, type, markdownInline(std::to_string(count)));
        }
        b.push_back('\n');
    }
    if (!c.Events.empty()) {
        b.append("#### Extracted Events\n");
        // The index passed is the event's place in Events, which numbers the list.
        for (std::size_t i = 0; i < c.Events.size(); ++i) renderTranscriptEventMarkdown(b, i, c.Events[i]);
        b.push_back('\n');
    }
}

// Parts keep this fixed order with the size last and only when present; type "file", empty name,
// path "a.txt" and size 12 give "file | a.txt | size=12".
std::string renderAttachmentSummary(const AttachmentMeta& a) {
    std::vector<std::string> parts{a.Type, a.Name, a.Path, a.URI, a.MimeType};
    if (!a.Size.isNull()) parts.push_back("size=" + sizeText(a.Size));
    return joinParts(parts);
}

// The name leads without a prefix; the other parts carry a key= prefix and appear only when set,
// the arguments only when debugValuePresent says so. Name "read" with id "c1" gives "read |
// id=c1".
std::string renderToolRequestSummary(const ToolRequest& r) {
    std::vector<std::string> parts{r.Name};
    if (!r.ToolCallID.empty()) parts.push_back("id=" + r.ToolCallID);
    if (!r.Type.empty()) parts.push_back("type=" + r.Type);
    if (debugValuePresent(r.Arguments)) parts.push_back("arguments=" + compactDebugValueText(r.Arguments));
    return joinParts(parts);
}

}  // namespace tarnwell
