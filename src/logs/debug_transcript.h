#pragma once
// The transcript section of a debug-log record: the outcome of the event's
// transcript read, the kept events per type and every kept event with the
// fields extracted for its type. Nothing reads it back.
#include <cstddef>
#include <string>

#include "evidence/transcript_records.h"

namespace tarnwell {

void renderTranscriptMarkdown(std::string& b, const TranscriptCapture& capture);

// One-line summaries, parts joined with " | ", empty parts left out.
std::string renderAttachmentSummary(const AttachmentMeta& attachment);
std::string renderToolRequestSummary(const ToolRequest& request);

}  // namespace tarnwell
