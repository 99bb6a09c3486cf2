// The three records the any-value writer hands on are rendered by the debug
// log, the only log that shows them. Until the debug log is written they
// render nothing.
#include "records/markdown_writer.h"

namespace tarnwell {

void appendMarkdownTranscriptRuntimeContext(std::string&, int, std::string_view, const debugTranscriptRuntimeContext*) {}

void appendMarkdownStateSnapshotContext(std::string&, int, std::string_view, const state*) {}

void appendMarkdownHookResponseContext(std::string&, int, std::string_view, const hookResponse*) {}

}  // namespace tarnwell
