#pragma once
// Folding one hook event, with its transcript read, into the current root
// turn's evidence kept in the session state.
#include <string>
#include <string_view>
#include <vector>

#include "evidence/review_summary.h"
#include "evidence/transcript_records.h"
#include "model/event.h"
#include "model/state.h"

namespace tarnwell {

// The evidence status of a transcript that could not be read.
inline constexpr std::string_view kTranscriptUnavailable = "unavailable";

// Folds the event and what its transcript read kept into the turn's
// evidence, creating the evidence at the turn's first absorbed event. With
// no read, only the event's own fields count.
void absorbSessionTurnEvidence(State& st, const HookEvent& event, const TranscriptCapture* capture);

// The read's status as an evidence status word: a read that could not
// happen (or none) is "unavailable", an empty one "no_new_events".
std::string sessionTranscriptStatus(const TranscriptCapture* capture);
// Why the evidence may be incomplete: the transcript's status, and fields
// cut at the text limit.
std::vector<std::string> sessionEvidenceGapReasons(const DerivedReviewSummary* summary,
                                                   const TranscriptCapture* capture);

}  // namespace tarnwell
