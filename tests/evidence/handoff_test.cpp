/*
 * Tests that sessionEvidenceMissingReason checks turn evidence in a fixed order and reports the
 * first shortfall. A blank user request is reported first, then blank assistant output. An
 * unavailable transcript with no gaps, reasoning or tool records is reported after those. A State
 * whose TurnEvidence was never set gets its own reason.
 */
#include "evidence/handoff.h"

#include <gtest/gtest.h>

#include "model/state.h"

namespace tarnwell {
namespace {

// The reason as the abort reason records it; empty for none.
std::string reasonText(const State& st) {
    const std::optional<SpawnContractViolation> reason = sessionEvidenceMissingReason(st);
    // An absent reason maps to the empty string, so table rows can use "" to mean the evidence is
    // complete.
    return reason ? std::string(spawnContractViolationText(*reason)) : std::string();
}

TEST(SessionEvidenceMissingReason, FirstShortfallWins) {
    const std::string kNoToolOrReasoning =
        "current root turn had no tool or reasoning evidence and no helper-owned incompleteness reason before spawn";
    // Each value fills at most one kind of extra evidence, so a row shows whether that kind alone
    // clears the shortfall for an unavailable transcript.
    enum Extra { None, Gap, Reasoning, ToolRecord, OtherLists };
    struct Case {
        const char* request;
        const char* output;
        const char* transcriptStatus;
        Extra extra;
        std::string reason;
    } cases[] = {
        {"Fix it", "Fixed.", "extracted", None, ""},
        {" ", "", "extracted", None, "current root turn had no recorded user request before spawn"},
        {"Fix it", "\t", "extracted", None, "current root turn had no recorded assistant visible output before spawn"},
        {"Fix it", "Fixed.", "Unavailable ", None, kNoToolOrReasoning},
        // A timeline, references and loop warnings do not stand in for tool
        // records, reasoning or gaps.
        {"Fix it", "Fixed.", "unavailable", OtherLists, kNoToolOrReasoning},
        {"Fix it", "Fixed.", "unavailable", Gap, ""},
        {"Fix it", "Fixed.", "unavailable", Reasoning, ""},
        {"Fix it", "Fixed.", "unavailable", ToolRecord, ""},
        {"Fix it", "Fixed.", "no_new_events", None, ""},
    };
    for (const Case& c : cases) {
        SessionTurnEvidence ev;
        ev.UserRequest = c.request;
        ev.AssistantVisibleOutput = c.output;
        // The fourth row's "Unavailable " has a capital letter and a trailing space, yet it draws
        // the same reason as plain "unavailable" with OtherLists.
        ev.TranscriptStatus = c.transcriptStatus;
        switch (c.extra) {
            case Gap: ev.EvidenceGaps.push_back("Transcript evidence was unavailable."); break;
            case Reasoning: ev.RobotLogic.push_back("read the parser first"); break;
            case ToolRecord: ev.ToolRecords.push_back({"c1", "read_file", "", "", "success"}); break;
            case OtherLists:
                ev.ToolActivityTimeline.push_back({"c1", "read_file", "", "", "success"});
                ev.UsefulReferences.push_back("src/parser.cpp");
                ev.LoopWarnings.push_back("repeated read");
                break;
            case None: break;
        }
        State st;
        st.TurnEvidence = ev;
        // c.extra streams as its enum's integer value, which is enough to tell the failing row
        // apart.
        EXPECT_EQ(reasonText(st), c.reason) << c.request << "|" << c.output << "|" << c.extra;
    }
    // Here TurnEvidence is never assigned, which is a different case from evidence whose fields
    // are all blank.
    State bare;
    EXPECT_EQ(reasonText(bare), "no accumulated turn evidence was available before spawn");
}

}  // namespace
}  // namespace tarnwell
