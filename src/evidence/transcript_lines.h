#pragma once
// The decoding of one transcript line into the event records of
// transcript_records.h, through a parser the caller keeps: only the sources
// that decode lines include the JSON parser's header this way.
#include <optional>
#include <string_view>

#include "evidence/transcript_records.h"
#include "json/simd.h"

namespace tarnwell {

// One line decoded and checked, of a kept type, before its payload is
// turned into records. The views point into the parser's document and stay
// valid until the parser parses again.
struct TranscriptLineView {
    std::string_view Type;
    std::string_view ID;
    std::string_view Timestamp;
    std::optional<simdjson::dom::element> ParentID;
    std::optional<simdjson::dom::element> Data;  // an object; absent for a missing or null "data"
};

// Decodes a line in full; nothing for a line that fails to decode or whose
// type is not kept. `padded`: at least SIMDJSON_PADDING readable bytes
// follow the line, so it can be parsed where it lies.
std::optional<TranscriptLineView> decodeDebugTranscriptLine(simdjson::dom::parser& parser, std::string_view line,
                                                            bool padded = false);
// The event's records; a "session.start" also replaces the capture's
// runtime details.
TranscriptEvent buildDebugTranscriptEvent(const TranscriptLineView& line, TranscriptCapture& capture);
// Only the runtime details, for a line whose records are not built now.
void noteDebugTranscriptRuntime(const TranscriptLineView& line, TranscriptCapture& capture);

// Decoding and building in one step.
std::optional<TranscriptEvent> parseDebugTranscriptEvent(simdjson::dom::parser& parser, std::string_view line,
                                                              TranscriptCapture& capture,
                                                              bool padded = false);

// boundedDebugValue of the element's value, built without converting the
// parts that the cut leaves out.
json::Value boundedDebugElement(simdjson::dom::element element, int depth = 0);

}  // namespace tarnwell
