/*
 * Writes a SessionTurnEvidence as a JSON object and reads one back, member by member, under the
 * same keys that fields() uses in turn_evidence.h. On the write side, empty record lists are
 * skipped outright, and strings and string lists go through the ...Nonempty writers. On the read
 * side, each member is filled from its key through readString, readStringList or readRecordList,
 * and the read stops at the first failing Status. Both tool lists share the per-record helpers
 * here, while subagent entries are written inline.
 */
#include "model/turn_evidence.h"

#include "json/decode.h"

namespace tarnwell {

namespace {

// Writes one record as an object through the ...Nonempty string writer, under the keys that
// fields() gives SessionToolRecord.
void writeToolRecord(json::Writer& w, const sessionToolRecord& r) {
    json::beginObject(w);
    json::writeStringMemberNonempty(w, "tool_call_id", r.ToolCallID);
    json::writeStringMemberNonempty(w, "name", r.Name);
    json::writeStringMemberNonempty(w, "input", r.Input);
    json::writeStringMemberNonempty(w, "result", r.Result);
    json::writeStringMemberNonempty(w, "status", r.Status);
    json::endObject(w);
}

// An empty list writes neither key nor array, so it leaves no key at all rather than an empty
// array.
void writeToolRecordList(json::Writer& w, std::string_view key, const std::vector<sessionToolRecord>& list) {
    if (list.empty()) return;
    json::writeKey(w, key);
    json::beginArray(w);
    for (const auto& r : list) writeToolRecord(w, r);
    json::endArray(w);
}

// Reads the five members in order. Each TW_TRY step returns at the first failing read and leaves
// later members as they were, and the last read's Status is returned directly.
Status decodeToolRecord(const json::Value& obj, sessionToolRecord& r) {
    TW_TRY(json::readString(obj, "tool_call_id", r.ToolCallID));
    TW_TRY(json::readString(obj, "name", r.Name));
    TW_TRY(json::readString(obj, "input", r.Input));
    TW_TRY(json::readString(obj, "result", r.Result));
    return json::readString(obj, "status", r.Status);
}

// Same pattern for the three subagent members.
Status decodeSubagentActivity(const json::Value& obj, sessionSubagentActivity& a) {
    TW_TRY(json::readString(obj, "agent_id", a.AgentID));
    TW_TRY(json::readString(obj, "agent_type", a.AgentType));
    return json::readString(obj, "event", a.Event);
}

}  // namespace

// Keys are written in the same order as the struct's members. Empty tool lists and an empty
// subagent list are skipped, so their keys do not appear.
void writeSessionTurnEvidenceJson(json::Writer& w, const sessionTurnEvidence& ev) {
    json::beginObject(w);
    json::writeStringMemberNonempty(w, "user_request", ev.UserRequest);
    json::writeStringListMemberNonempty(w, "robot_logic", ev.RobotLogic);
    json::writeStringListMemberNonempty(w, "robot_logic_trace", ev.RobotLogicTrace);
    json::writeStringMemberNonempty(w, "assistant_visible_output", ev.AssistantVisibleOutput);
    json::writeStringListMemberNonempty(w, "assistant_visible_output_history", ev.AssistantVisibleOutputHistory);
    writeToolRecordList(w, "tool_records", ev.ToolRecords);
    writeToolRecordList(w, "tool_activity_timeline", ev.ToolActivityTimeline);
    json::writeStringListMemberNonempty(w, "durable_writes_or_changed_files", ev.DurableWritesOrChangedFiles);
    json::writeStringListMemberNonempty(w, "useful_references", ev.UsefulReferences);
    // Subagent entries are written inline rather than through a helper, with the same
    // skip-when-empty rule as writeToolRecordList.
    if (!ev.SubagentActivity.empty()) {
        json::writeKey(w, "subagent_activity");
        json::beginArray(w);
        for (const auto& a : ev.SubagentActivity) {
            json::beginObject(w);
            json::writeStringMemberNonempty(w, "agent_id", a.AgentID);
            json::writeStringMemberNonempty(w, "agent_type", a.AgentType);
            json::writeStringMemberNonempty(w, "event", a.Event);
            json::endObject(w);
        }
        json::endArray(w);
    }
    json::writeStringListMemberNonempty(w, "loop_warnings", ev.LoopWarnings);
    json::writeStringListMemberNonempty(w, "evidence_gaps", ev.EvidenceGaps);
    json::writeStringMemberNonempty(w, "transcript_status", ev.TranscriptStatus);
    json::writeStringMemberNonempty(w, "transcript_no_read_reason", ev.TranscriptNoReadReason);
    json::writeStringMemberNonempty(w, "last_transcript_event_id", ev.LastTranscriptEventID);
    json::writeStringMemberNonempty(w, "model", ev.Model);
    json::endObject(w);
}

// Fills ev in place from obj. A failure part way through leaves the members decoded before it set
// and later ones untouched, so ev may be half-filled after an error.
Status decodeSessionTurnEvidence(const json::Value& obj, sessionTurnEvidence& ev) {
    TW_TRY(json::readString(obj, "user_request", ev.UserRequest));
    TW_TRY(json::readStringList(obj, "robot_logic", ev.RobotLogic));
    TW_TRY(json::readStringList(obj, "robot_logic_trace", ev.RobotLogicTrace));
    TW_TRY(json::readString(obj, "assistant_visible_output", ev.AssistantVisibleOutput));
    TW_TRY(json::readStringList(obj, "assistant_visible_output_history", ev.AssistantVisibleOutputHistory));
    // Both tool lists decode with decodeToolRecord, mirroring writeToolRecordList on the write
    // side.
    TW_TRY(json::readRecordList(obj, "tool_records", ev.ToolRecords, decodeToolRecord));
    TW_TRY(json::readRecordList(obj, "tool_activity_timeline", ev.ToolActivityTimeline, decodeToolRecord));
    TW_TRY(json::readStringList(obj, "durable_writes_or_changed_files", ev.DurableWritesOrChangedFiles));
    TW_TRY(json::readStringList(obj, "useful_references", ev.UsefulReferences));
    TW_TRY(json::readRecordList(obj, "subagent_activity", ev.SubagentActivity, decodeSubagentActivity));
    TW_TRY(json::readStringList(obj, "loop_warnings", ev.LoopWarnings));
    TW_TRY(json::readStringList(obj, "evidence_gaps", ev.EvidenceGaps));
    TW_TRY(json::readString(obj, "transcript_status", ev.TranscriptStatus));
    TW_TRY(json::readString(obj, "transcript_no_read_reason", ev.TranscriptNoReadReason));
    TW_TRY(json::readString(obj, "last_transcript_event_id", ev.LastTranscriptEventID));
    return json::readString(obj, "model", ev.Model);
}

}  // namespace tarnwell
