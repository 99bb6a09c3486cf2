#pragma once
// Folding one hook event, with its transcript read, into the current root
// turn's evidence kept in the session state.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evidence/review_summary.h"
#include "evidence/transcript_records.h"
#include "model/event.h"
#include "model/turn_evidence.h"

namespace tarnwell {

struct state;

inline constexpr std::string_view kTranscriptUnavailable = "unavailable";

void absorbSessionTurnEvidence(state& st, const hookEvent& event, const debugTranscriptCapture* capture);

std::string sessionTranscriptStatus(const debugTranscriptCapture* capture);
std::vector<std::string> sessionEvidenceGapReasons(const debugDerivedReviewSummary* summary,
                                                   const debugTranscriptCapture* capture);
bool debugSummaryContainsTruncatedData(const debugDerivedReviewSummary* summary);
std::string lastTranscriptEventID(const debugTranscriptCapture* capture);
std::string lastNonEmpty(const std::vector<std::string>& values);

sessionTurnEvidence& ensureSessionTurnEvidence(state& st);
std::string sessionToolStatus(const debugToolExecutionSummary& execution);
sessionToolRecord sessionToolRecordFromSummary(const debugToolExecutionSummary& execution);
bool sessionToolRecordEmpty(const sessionToolRecord& record);
bool sameSessionToolRecord(const sessionToolRecord& a, const sessionToolRecord& b);
sessionToolRecord* findSessionToolRecord(sessionTurnEvidence& evidence, std::string_view callID,
                                         std::string_view name, std::string_view input);
void mergeSessionToolRecord(sessionTurnEvidence& evidence, const debugToolExecutionSummary& execution);
void appendSessionToolActivityRecord(sessionTurnEvidence& evidence, const debugToolExecutionSummary& execution);
void mergeSessionSubagentEvent(sessionTurnEvidence& evidence, const debugSubagentSummary& event);

}  // namespace tarnwell
