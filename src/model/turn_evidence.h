/*
 * Declares the records kept for one root turn: tool calls, subagent events, and the turn's texts
 * and lists, each paired with a fields() list that maps members to JSON keys. SessionTurnEvidence
 * holds SessionToolRecord and SessionSubagentActivity values as vector elements, next to its plain
 * strings and string lists.
 */
#pragma once
// The current root turn's evidence as kept in the session state.
#include <string>
#include <vector>

#include "json/fields.h"

namespace tarnwell {

// All five members are plain strings, Input and Result included, so a tool call's arguments and
// output are held as text.
struct SessionToolRecord {
    std::string ToolCallID;
    std::string Name;
    std::string Input;
    std::string Result;
    std::string Status;
    bool operator==(const SessionToolRecord&) const = default;
};

// Unlike State's list, no key here is passed an Omit argument, so each member follows the
// visitor's default rule.
template <class V, json::recordOf<SessionToolRecord> R>
void fields(V& v, R& r) {
    v("tool_call_id", r.ToolCallID);
    v("name", r.Name);
    v("input", r.Input);
    v("result", r.Result);
    v("status", r.Status);
}

struct SessionSubagentActivity {
    std::string AgentID;
    std::string AgentType;
    std::string Event;
    bool operator==(const SessionSubagentActivity&) const = default;
};

template <class V, json::recordOf<SessionSubagentActivity> R>
void fields(V& v, R& r) {
    v("agent_id", r.AgentID);
    v("agent_type", r.AgentType);
    v("event", r.Event);
}

// ToolRecords and ToolActivityTimeline share the element type SessionToolRecord but are separate
// vectors, each under its own key.
struct SessionTurnEvidence {
    std::string UserRequest;
    std::vector<std::string> RobotLogic;
    std::vector<std::string> RobotLogicTrace;
    std::string AssistantVisibleOutput;
    std::vector<std::string> AssistantVisibleOutputHistory;
    std::vector<SessionToolRecord> ToolRecords;
    std::vector<SessionToolRecord> ToolActivityTimeline;
    std::vector<std::string> DurableWritesOrChangedFiles;
    std::vector<std::string> UsefulReferences;
    std::vector<SessionSubagentActivity> SubagentActivity;
    std::vector<std::string> LoopWarnings;
    std::vector<std::string> EvidenceGaps;
    std::string TranscriptStatus;
    std::string TranscriptNoReadReason;
    std::string LastTranscriptEventID;
    std::string Model;
    // Defaulted equality compares vectors element by element, so the same entries in another order
    // make two evidences unequal.
    bool operator==(const SessionTurnEvidence&) const = default;
};

template <class V, json::recordOf<SessionTurnEvidence> R>
void fields(V& v, R& r) {
    v("user_request", r.UserRequest);
    v("robot_logic", r.RobotLogic);
    v("robot_logic_trace", r.RobotLogicTrace);
    v("assistant_visible_output", r.AssistantVisibleOutput);
    v("assistant_visible_output_history", r.AssistantVisibleOutputHistory);
    v("tool_records", r.ToolRecords);
    v("tool_activity_timeline", r.ToolActivityTimeline);
    v("durable_writes_or_changed_files", r.DurableWritesOrChangedFiles);
    v("useful_references", r.UsefulReferences);
    v("subagent_activity", r.SubagentActivity);
    v("loop_warnings", r.LoopWarnings);
    v("evidence_gaps", r.EvidenceGaps);
    v("transcript_status", r.TranscriptStatus);
    v("transcript_no_read_reason", r.TranscriptNoReadReason);
    v("last_transcript_event_id", r.LastTranscriptEventID);
    v("model", r.Model);
}

}  // namespace tarnwell
