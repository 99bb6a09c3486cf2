#pragma once
// The session log: one markdown block per turn handoff (and per event the
// out-of-date guard logs), appended without rereading the file, counted and
// cut back to a retained tail by the Stop closeout.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "os/fs.h"
#include "model/turn_evidence.h"
#include "logs/markdown_log.h"

namespace tarnwell {

struct SessionLogRecord {
    std::string EntryType;      // "turn_handoff" or "stale_binary_skip"; the title without an event name
    std::string HookEventName;  // as received
    std::optional<SessionTurnEvidence> TurnEvidence;
    std::string RootTurnID;  // as stored; goes into the heading unless blank
};

// Written between two records when the file already holds text; the log has
// no header.
inline constexpr std::string_view kSessionLogSeparator = kLogRecordSeparator;

// The purge-tail setting as used: a value outside 1 to 10 counts as 5.
std::int64_t effectivePurgeTail(std::int64_t purgeTail);

// Appends the record, behind the separator when the file holds text that is
// not blank, with one single-write append. Errors are returned unwrapped.
Status appendSessionLogRecordMarkdown(std::string_view logPath, const SessionLogRecord& record);

// The record's block, ending in one line feed.
std::string renderSessionLogRecordMarkdown(const SessionLogRecord& record);
// The timeline when it tells more than the tool records do, else empty.
std::vector<SessionToolRecord> sessionEvidenceToolTimeline(const std::vector<SessionToolRecord>& timeline,
                                                           const std::vector<SessionToolRecord>& records);
// "name | status=… | input=… | result=…", blank fields left out.
std::string renderSessionToolRecord(const SessionToolRecord& record);
// "type | id=… | event=…", blank fields left out.
std::string renderSessionSubagentActivity(const SessionSubagentActivity& activity);
// The records whose trimmed status is exactly "failure" or "incomplete".
std::vector<SessionToolRecord> failedOrIncompleteSessionToolRecords(const std::vector<SessionToolRecord>& records);
// The non-blank values, trimmed, joined with a blank line.
std::string joinedRobotLogic(const std::vector<std::string>& values);

// The records the text holds: lines holding the session-event heading
// outside fenced values, as the block split finds them. A heading quoted in
// a fenced value (a request that pastes part of a log) is no record.
std::size_t countSessionEventBlocks(std::string_view text);
// The number in "(turn-N)" on the block's first line; 0 for none.
std::int64_t turnNumberFromSessionEventBlock(std::string_view block);
// The blocks of the last `keep` turns (blocks without a turn stay), at most
// `keep` of them, ending in one line feed; empty text when none is left.
std::string retainedSessionLogTailMarkdown(std::string_view content, std::int64_t keep, std::int64_t currentTurn);

struct SessionLogByteRange {
    std::uint64_t Begin = 0;
    std::uint64_t End = 0;
};
// What one pass over a session log finds.
struct SessionLogScan {
    std::size_t Records = 0;  // as countSessionEventBlocks counts them
    bool Blank = true;        // nothing but white space
    std::uint64_t Size = 0;   // the bytes read
    // The transcript events the records name, by their id bullets outside
    // fenced values: the first and the last, each trimmed.
    std::string FirstEventID;
    std::string LastEventID;
    // The retained tail is the bytes of these ranges, in order, and one line
    // feed; nothing at all when there are none.
    std::vector<SessionLogByteRange> Retained;
};
// Gives the log's next piece; an empty piece is its end.
using SessionLogPieces = std::function<Result<std::string_view>()>;
// Reads the log once from front to back, in pieces of any size, holding
// only a few bytes of it beyond the piece at hand; an error of `next` ends
// the pass.
Result<SessionLogScan> scanSessionLog(const SessionLogPieces& next, std::int64_t keep, std::int64_t currentTurn);
// The same from the file's current position to its end, a buffer at a time,
// or only the next `length` bytes when given; a file that grows past
// fs::kMaxSessionLogBytes meanwhile is refused.
Result<SessionLogScan> scanSessionLogFile(fs::ReadableFile& file, std::int64_t keep, std::int64_t currentTurn,
                                          std::optional<std::uint64_t> length = std::nullopt);

// Appends the record to the session's log; the state file is left to the
// caller, who alone knows when the state is final.
Status appendSessionLogRecord(std::string_view root, std::string_view sessionID, const SessionLogRecord& record);

// Rewrites the session log with its retained tail, in memory bounded by a
// buffer whatever the log's size. The log's lock is held only to note where
// the log ends and for the swap (fs::openFileSnapshot, replaceSnapshotFile):
// records appended while the log is read and the tail written are carried
// over into the new log, each as it would have been appended to it. Gives
// the tail's length: the new log's bytes before it are the tail, those
// after it were appended meanwhile. `beforeSwap`, when given, runs once the
// tail is written, just before the swap; tests append there.
Result<std::uint64_t> purgeSessionLog(std::string_view logPath, std::int64_t purgeTail, std::int64_t promptIndex,
                                      const std::function<void()>& beforeSwap = {});
// Leaves the session log empty but for the records appended while it is
// emptied, the same way, whatever its size and whether or not it may be
// read; a missing log is created empty (`beforeSwap` runs just before),
// and one created meanwhile is kept.
Status emptySessionLog(std::string_view logPath, const std::function<void()>& beforeSwap = {});

}  // namespace tarnwell
