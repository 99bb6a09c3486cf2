#pragma once
// Reading the host's transcript from the session's cursor: the whole file is
// read and every line decoded on every event; the cursor only decides which
// events are kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "base/error.h"
#include "evidence/transcript_records.h"
#include "model/event.h"
#include "model/state.h"
#include "store/fs.h"

namespace tarnwell {

inline constexpr std::int64_t kTranscriptLineLimit = 268435456;  // bytes of one line kept for decoding
inline constexpr std::size_t kTranscriptEventLimit = 4096;
inline constexpr std::size_t kTranscriptReadBuffer = 65536;

// The status of a read.
inline constexpr std::string_view kTranscriptMissing = "missing";
inline constexpr std::string_view kTranscriptUnsupported = "unsupported";
inline constexpr std::string_view kTranscriptUnreadable = "unreadable";
inline constexpr std::string_view kTranscriptCursorMissing = "cursor_missing";
inline constexpr std::string_view kTranscriptExtractedWithOversized = "extracted_with_oversized_events";
inline constexpr std::string_view kTranscriptEventLimitReached = "event_limit_reached";
inline constexpr std::string_view kTranscriptExtracted = "extracted";
inline constexpr std::string_view kTranscriptNoNewEvents = "no_new_events";
inline constexpr std::string_view kTranscriptEmpty = "empty";

// Reads the transcript named by the event's "transcript_path". Never fails:
// every problem is a status and a reason in the capture.
debugTranscriptCapture readDebugTranscriptCapture(const hookEvent& event, std::string_view cwd,
                                                  std::string_view previousTranscriptPath,
                                                  std::string_view lastEventID);
// The same with another per-line limit (tests use a small one).
debugTranscriptCapture readDebugTranscriptCaptureWithLineLimit(const hookEvent& event, std::string_view cwd,
                                                               std::string_view previousTranscriptPath,
                                                               std::string_view lastEventID,
                                                               std::int64_t lineLimit);

// Moves the state's cursor to the last kept event when that has an id.
void updateDebugTranscriptCursor(state& st, const debugTranscriptCapture& capture);

struct resolvedTranscriptPath {
    std::string Path;    // the path to open, or empty
    std::string Reason;  // why the path cannot be read, or empty
};
// An absolute path cleaned; a relative one joined to cwd, and refused when
// it climbs out of cwd; a path holding NUL is refused.
resolvedTranscriptPath resolveTranscriptPath(std::string_view transcriptPath, std::string_view cwd);

// Reads a file line by line through one fixed buffer.
struct transcriptLineReader {
    explicit transcriptLineReader(fs::ReadableFile& f) : file(f) {}

    fs::ReadableFile& file;
    // Reads fill kTranscriptReadBuffer bytes; the padding behind them lets
    // the JSON parser read a line where it lies.
    std::vector<char> buffer = std::vector<char>(kTranscriptReadBuffer + simdjson::SIMDJSON_PADDING);
    std::size_t begin = 0;
    std::size_t end = 0;
    bool atEnd = false;
    std::string spill;  // the kept bytes of a line that spans several reads
};

struct transcriptLine {
    std::string_view Kept;  // valid until the next read; line ends removed; SIMDJSON_PADDING readable bytes follow
    std::int64_t ObservedBytes = 0;
    bool Oversized = false;
};

// Nothing at the end of the file; an error when a read fails.
Result<std::optional<transcriptLine>> readDebugTranscriptLine(transcriptLineReader& reader, std::int64_t lineLimit);

}  // namespace tarnwell
