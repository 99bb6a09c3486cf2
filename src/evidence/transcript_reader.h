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

#include "base/error.h"
#include "base/text.h"
#include "evidence/transcript_records.h"
#include "model/event.h"
#include "model/state.h"
#include "os/fs.h"

namespace tarnwell {

inline constexpr std::int64_t kTranscriptLineLimit = 268435456;  // bytes of one line kept for decoding
inline constexpr std::size_t kTranscriptEventLimit = 4096;
inline constexpr std::size_t kTranscriptReadBuffer = 65536;
// Readable bytes behind every line handed out, so that the JSON parser can
// read it where it lies (at least the parser's own padding).
inline constexpr std::size_t kTranscriptLinePadding = 64;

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

// How the events omitted before the cursor are counted. Only the debug
// record shows the count; the status and the evidence need only to know
// whether any event was omitted.
enum class OmittedCount {
    Exact,
    // Counted until the first one: from there on, a line before the cursor
    // is decoded only when it may be the cursor line or set runtime details.
    AnyIsEnough,
};

struct TranscriptReadOptions {
    std::int64_t LineLimit = kTranscriptLineLimit;  // tests use a small one
    OmittedCount Omitted = OmittedCount::Exact;
    // False: every line before the cursor is decoded, the plain read that
    // tests hold the shortcut against.
    bool Shortcut = true;
};

// Reads the transcript named by the event's "transcript_path", once, from
// its start. Never fails: every problem is a status and a reason in the
// capture.
TranscriptCapture readDebugTranscriptCapture(const HookEvent& event, std::string_view cwd,
                                             std::string_view previousTranscriptPath, std::string_view lastEventID,
                                             const TranscriptReadOptions& options = {});

// Whether a line met before the cursor can matter once the cursor is found:
// only when its text holds the cursor's id or "session.start", or a \u
// escape that could hide either (one of a character that either holds, or
// a surrogate). Trustworthy only for an id that JSON writes as its own
// bytes (see cursorIDIsPlain).
bool mayMatterBeforeCursor(std::string_view text, std::string_view lastEventID);

// The same search prepared once for a read, which runs it over every line
// before the cursor.
class BeforeCursorSearch {
public:
    explicit BeforeCursorSearch(std::string_view lastEventID);
    // The first place in the text where something may matter, or npos.
    std::size_t find(std::string_view text) const;
    // Bytes that something that may matter can span.
    std::size_t longest() const;

private:
    std::string id_;
    TextSearch search_;
};
// An id without quote, backslash, slash, control character or U+FFFD: its
// JSON form holds its own bytes unless a \u escape spells them.
bool cursorIDIsPlain(std::string_view lastEventID);
// Moves the state's cursor to the last kept event when that has an id.
void updateDebugTranscriptCursor(State& st, const TranscriptCapture& capture);

struct ResolvedTranscriptPath {
    std::string Path;    // the path to open, or empty
    std::string Reason;  // why the path cannot be read, or empty
};
// An absolute path cleaned; a relative one joined to cwd, and refused when
// it climbs out of cwd; a path holding NUL is refused.
ResolvedTranscriptPath resolveTranscriptPath(std::string_view transcriptPath, std::string_view cwd);

// Reads a file line by line through one fixed buffer: from the file's own
// position, or, when `positional`, from `readOffset` on (a reader that
// starts part way into the file).
struct TranscriptLineReader {
    explicit TranscriptLineReader(fs::ReadableFile& f) : file(f) {}

    fs::ReadableFile& file;
    bool positional = false;
    std::int64_t readOffset = 0;  // where the next positional read starts
    std::int64_t stopAt = -1;     // where positional reads stop, when not below 0
    // Reads fill kTranscriptReadBuffer bytes; the padding behind them lets
    // the JSON parser read a line where it lies.
    // Not zeroed first: reads fill what is used.
    std::unique_ptr<char[]> buffer{new char[kTranscriptReadBuffer + kTranscriptLinePadding]};
    std::size_t begin = 0;
    std::size_t end = 0;
    bool atEnd = false;
    // The kept bytes of a line that runs past the buffer, read at once into
    // room of their exact size once the line's end is found: a long line is
    // held once, never beside a half-grown copy of itself.
    std::string spill;
    // The last bytes of a long line searched, kept for the next piece's
    // search (what may matter can straddle two reads).
    std::string searched;
    // Room for the kept bytes of a line that is not held, read again a
    // buffer at a time to judge it; taken when first needed.
    std::unique_ptr<char[]> scanBuffer;
    std::int64_t position = 0;  // where the next line starts in the file
};

struct TranscriptLine {
    std::string_view Kept;  // valid until the next read; line ends removed; kTranscriptLinePadding readable bytes follow
    std::int64_t Offset = 0;  // where the line starts in the file
    std::int64_t ObservedBytes = 0;
    bool Oversized = false;
    // A line that runs past the buffer is not always held (Kept is then
    // empty): before a cursor, one in whose kept bytes nothing may matter is
    // passed over; one over the limit, or (not oversized) too large for the
    // memory the process could get, is judged by the fields its kept bytes
    // hold, found as they were read.
    bool Passed = false;
    std::optional<UndecodedLineFields> Fields;
};

// Nothing at the end of the file; an error when a read fails. With a
// `passUnlessMatters` search (for a plain cursor id), a line that runs past
// the buffer and in whose kept text nothing may matter before that cursor
// is passed over without being held.
Result<std::optional<TranscriptLine>> readDebugTranscriptLine(TranscriptLineReader& reader, std::int64_t lineLimit,
                                                              const BeforeCursorSearch* passUnlessMatters = nullptr);

// Passes at once the blank lines (of ASCII blanks, each ending in a line
// feed) that the reader is at, refilling its buffer as they fill it, and
// gives their bytes. A line that does not end in the buffer is left to
// readDebugTranscriptLine. Passes nothing under a per-line limit below the
// buffer's size, where a blank line may be over the limit and so kept.
Result<std::int64_t> passBlankLines(TranscriptLineReader& reader, std::int64_t lineLimit);

}  // namespace tarnwell
