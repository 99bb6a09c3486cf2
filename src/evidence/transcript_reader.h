#pragma once
// Reading the host's transcript from the session's cursor: the whole file is
// read on every event, and every line that can matter decoded (before the
// cursor, only a line that may be the cursor line or set runtime details);
// the cursor decides which events are kept.
#include <cstdint>
#include <memory>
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

// When the cursor is in use, a large transcript is first searched for the
// cursor line on several threads, each decoding its own stretch of the file;
// the events after the cursor are then read on the calling thread as usual.
// The capture is the same as from one thread alone.
struct transcriptSplit {
    std::uint64_t minFileBytes = std::uint64_t{8} << 20;  // smaller files are read on the calling thread alone
    std::uint64_t minChunkBytes = std::uint64_t{4} << 20;  // no stretch is shorter
    // Threads, the calling one included; 0: as many as the machine has, at
    // most 8, and one on a machine with fewer than two.
    unsigned maxChunks = 0;
    // A thread holds lines up to this length; a longer line (within the
    // per-line limit) sends the whole read back to the calling thread alone,
    // so that several threads never hold several huge lines at once.
    std::int64_t maxHeldLine = std::int64_t{16} << 20;
    // Before the cursor, a line is decoded only when it may be the cursor
    // line or set runtime details (see mayMatterBeforeCursor); false decodes
    // every line, as a read does when the shortcut cannot be taken.
    bool skipLinesBeforeCursor = true;
};
// Whether a line met before the cursor can matter once the cursor is found:
// only when its text holds the cursor's id or "session.start", or a \u
// escape that could hide either (one of a character that either holds, or
// a surrogate). Trustworthy only for an id that JSON writes as its own
// bytes (see cursorIDIsPlain).
bool mayMatterBeforeCursor(std::string_view text, std::string_view lastEventID);
// An id without quote, backslash, slash, control character or U+FFFD: its
// JSON form holds its own bytes unless a \u escape spells them.
bool cursorIDIsPlain(std::string_view lastEventID);
// Where the one-thread read stands right after the cursor line: the offset
// of the next line (also the bytes counted so far), the kept events before
// the cursor beyond the event limit, and the runtime details noted up to and
// with the cursor line.
struct transcriptCursorPlace {
    std::int64_t Offset = 0;
    std::int64_t OmittedEvents = 0;
    std::optional<debugTranscriptRuntimeContext> RuntimeDebug;
};
// Nothing when the split does not apply to the file, when no cursor line
// starts within the size the file had when it was opened, or when a thread
// could not finish its stretch (a failed read, a line too long to hold):
// the caller then reads the file on its own.
std::optional<transcriptCursorPlace> findTranscriptCursorInParallel(fs::ReadableFile& file,
                                                                    simdjson::dom::parser& parser,
                                                                    std::string_view lastEventID,
                                                                    std::int64_t lineLimit,
                                                                    const transcriptSplit& split);
debugTranscriptCapture readDebugTranscriptCaptureWithSplit(const hookEvent& event, std::string_view cwd,
                                                           std::string_view previousTranscriptPath,
                                                           std::string_view lastEventID, std::int64_t lineLimit,
                                                           const transcriptSplit& split);

// Moves the state's cursor to the last kept event when that has an id.
void updateDebugTranscriptCursor(state& st, const debugTranscriptCapture& capture);

struct resolvedTranscriptPath {
    std::string Path;    // the path to open, or empty
    std::string Reason;  // why the path cannot be read, or empty
};
// An absolute path cleaned; a relative one joined to cwd, and refused when
// it climbs out of cwd; a path holding NUL is refused.
resolvedTranscriptPath resolveTranscriptPath(std::string_view transcriptPath, std::string_view cwd);

// Reads a file line by line through one fixed buffer: from the file's own
// position, or, when `positional`, from `readOffset` on without touching the
// file's position (so that several readers can share one descriptor).
struct transcriptLineReader {
    explicit transcriptLineReader(fs::ReadableFile& f) : file(f) {}
    // Starts with the line at the offset.
    transcriptLineReader(fs::ReadableFile& f, std::int64_t offset)
        : file(f), positional(true), readOffset(offset), position(offset) {}

    fs::ReadableFile& file;
    bool positional = false;
    std::int64_t readOffset = 0;  // where the next positional read starts
    // Reads fill kTranscriptReadBuffer bytes; the padding behind them lets
    // the JSON parser read a line where it lies.
    // Not zeroed first: reads fill what is used.
    std::unique_ptr<char[]> buffer{new char[kTranscriptReadBuffer + simdjson::SIMDJSON_PADDING]};
    std::size_t begin = 0;
    std::size_t end = 0;
    bool atEnd = false;
    // The kept bytes of a line that runs past the buffer, read at once into
    // room of their exact size once the line's end is found: a long line is
    // held once, never beside a half-grown copy of itself.
    std::string spill;
    // False: a line over the limit is only measured, its kept bytes not read.
    bool keepOversized = true;
    std::int64_t position = 0;  // where the next line starts in the file
};

struct transcriptLine {
    std::string_view Kept;  // valid until the next read; line ends removed; SIMDJSON_PADDING readable bytes follow
    std::int64_t Offset = 0;  // where the line starts in the file
    std::int64_t ObservedBytes = 0;
    bool Oversized = false;
};

// Nothing at the end of the file; an error when a read fails. With a
// `passUnlessMatters` id (a plain cursor id), a line that runs past the
// buffer and in whose kept text nothing may matter before that cursor
// (mayMatterBeforeCursor) is passed over without being held: its Kept is
// empty.
Result<std::optional<transcriptLine>> readDebugTranscriptLine(transcriptLineReader& reader, std::int64_t lineLimit,
                                                              std::string_view passUnlessMatters = {});

}  // namespace tarnwell
