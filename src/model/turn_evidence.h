#pragma once
// The current root turn's evidence as kept in the session state.
#include <string>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "json/writer.h"

namespace tarnwell {

struct sessionToolRecord {
    std::string ToolCallID;
    std::string Name;
    std::string Input;
    std::string Result;
    std::string Status;
    bool operator==(const sessionToolRecord&) const = default;
};

struct sessionSubagentActivity {
    std::string AgentID;
    std::string AgentType;
    std::string Event;
    bool operator==(const sessionSubagentActivity&) const = default;
};

struct sessionTurnEvidence {
    std::string UserRequest;
    std::vector<std::string> RobotLogic;
    std::vector<std::string> RobotLogicTrace;
    std::string AssistantVisibleOutput;
    std::vector<std::string> AssistantVisibleOutputHistory;
    std::vector<sessionToolRecord> ToolRecords;
    std::vector<sessionToolRecord> ToolActivityTimeline;
    std::vector<std::string> DurableWritesOrChangedFiles;
    std::vector<std::string> UsefulReferences;
    std::vector<sessionSubagentActivity> SubagentActivity;
    std::vector<std::string> LoopWarnings;
    std::vector<std::string> EvidenceGaps;
    std::string TranscriptStatus;
    std::string TranscriptNoReadReason;
    std::string LastTranscriptEventID;
    std::string Model;
    bool operator==(const sessionTurnEvidence&) const = default;
};

void writeSessionTurnEvidenceJson(json::Writer& w, const sessionTurnEvidence& ev);
Status decodeSessionTurnEvidence(const json::Value& obj, sessionTurnEvidence& ev);

}  // namespace tarnwell
