#include "logs/session_log.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_set>

#include "base/text.h"
#include "markdown/reader.h"
#include "markdown/writer.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/settings.h"

namespace tarnwell {

namespace {

void appendJoinedPart(std::string& out, std::string_view prefix, const std::string& value) {
    if (isBlank(value)) return;
    if (!out.empty()) out.append(" | ");
    out.append(prefix).append(value);
}

// "Stop Review Handoff" for a Stop, else the event name, else the entry type.
std::string sessionEventTitle(const SessionLogRecord& record) {
    std::string_view name = trimSpace(record.HookEventName);
    if (name == "Stop") return "Stop Review Handoff";
    if (!name.empty()) return record.HookEventName;
    return record.EntryType;
}

// The list when it has two or more entries, else empty.
std::vector<std::string> sessionEvidenceTraceValues(const std::vector<std::string>& values) {
    return values.size() >= 2 ? values : std::vector<std::string>{};
}

void appendMarkdownSessionToolRecordList(std::string& b, std::string_view label,
                                         const std::vector<SessionToolRecord>& records) {
    appendMarkdownRenderedList(b, label, records, renderSessionToolRecord);
}

// "### Evidence", the evidence bullets and an empty line.
void renderSessionEvidenceMarkdown(std::string& b, const SessionLogRecord& record) {
    b.append("### Evidence\n");
    if (record.TurnEvidence) {
        const SessionTurnEvidence& ev = *record.TurnEvidence;
        appendMarkdownBullet(b, "User Request", markdownMultilineAwareValue(ev.UserRequest));
        appendMarkdownBullet(b, "Robot Logic", markdownMultilineAwareValue(joinedRobotLogic(ev.RobotLogic)));
        appendMarkdownStringList(b, "Robot Logic Trace", sessionEvidenceTraceValues(ev.RobotLogicTrace));
        appendMarkdownBullet(b, "Assistant Visible Output", markdownMultilineAwareValue(ev.AssistantVisibleOutput));
        appendMarkdownStringList(b, "Assistant Visible Output History",
                                 sessionEvidenceTraceValues(ev.AssistantVisibleOutputHistory));
        appendMarkdownSessionToolRecordList(b, "Tool Records", ev.ToolRecords);
        appendMarkdownSessionToolRecordList(b, "Tool Activity Timeline",
                                            sessionEvidenceToolTimeline(ev.ToolActivityTimeline, ev.ToolRecords));
        appendMarkdownSessionToolRecordList(b, "Failed Or Incomplete Tools",
                                            failedOrIncompleteSessionToolRecords(ev.ToolRecords));
        appendMarkdownStringList(b, "Durable Writes Or Changed Files", ev.DurableWritesOrChangedFiles);
        appendMarkdownStringList(b, "Useful References", ev.UsefulReferences);
        appendMarkdownRenderedList(b, "Subagent Activity", ev.SubagentActivity, renderSessionSubagentActivity);
        appendMarkdownStringList(b, "Loop Warnings", ev.LoopWarnings);
        appendMarkdownStringList(b, "Evidence Gaps", ev.EvidenceGaps);
        appendMarkdownBullet(b, "Transcript Status", markdownInline(ev.TranscriptStatus));
        appendMarkdownBullet(b, "No Read Reason", markdownMultilineAwareValue(ev.TranscriptNoReadReason));
        appendMarkdownBullet(b, "Last Rendered Event ID", markdownInline(ev.LastTranscriptEventID));
        appendMarkdownBullet(b, "Model", markdownInline(ev.Model));
    }
    b.push_back('\n');
}

}  // namespace

std::int64_t effectivePurgeTail(std::int64_t purgeTail) {
    return effectiveSettingValue(purgeTail, kPurgeTailSetting);
}

Status appendSessionLogRecordMarkdown(std::string_view logPath, const SessionLogRecord& record) {
    return appendMarkdownLogRecord(logPath, std::nullopt, renderSessionLogRecordMarkdown(record));
}

std::string renderSessionLogRecordMarkdown(const SessionLogRecord& record) {
    std::string heading = sessionEventTitle(record);
    if (!isBlank(record.RootTurnID)) heading.append(" (").append(record.RootTurnID).append(")");
    std::string b;
    b.append(kSessionEventHeading).append(" ").append(markdownLineSafeText(heading)).append("\n\n");
    renderSessionEvidenceMarkdown(b, record);
    return markdownTrimmedWithLineFeed(b);
}

std::vector<SessionToolRecord> sessionEvidenceToolTimeline(const std::vector<SessionToolRecord>& timeline,
                                                           const std::vector<SessionToolRecord>& records) {
    if (timeline.empty()) return {};
    if (records.size() < timeline.size()) return timeline;
    // A call repeated with the same input is worth showing in order.
    std::unordered_set<std::string> keys;
    keys.reserve(timeline.size());
    for (const SessionToolRecord& r : timeline) {
        std::string key = trimmed(r.Name);
        key.push_back('|');
        key.append(trimSpace(r.Input));
        if (!keys.insert(std::move(key)).second) return timeline;
    }
    return {};
}

std::string renderSessionToolRecord(const SessionToolRecord& record) {
    std::string out;
    appendJoinedPart(out, "", record.Name);
    appendJoinedPart(out, "status=", record.Status);
    appendJoinedPart(out, "input=", record.Input);
    appendJoinedPart(out, "result=", record.Result);
    return out;
}

std::string renderSessionSubagentActivity(const SessionSubagentActivity& activity) {
    std::string out;
    appendJoinedPart(out, "", activity.AgentType);
    appendJoinedPart(out, "id=", activity.AgentID);
    appendJoinedPart(out, "event=", activity.Event);
    return out;
}

std::vector<SessionToolRecord> failedOrIncompleteSessionToolRecords(const std::vector<SessionToolRecord>& records) {
    std::vector<SessionToolRecord> out;
    for (const SessionToolRecord& r : records) {
        std::string_view status = trimSpace(r.Status);
        if (status == "failure" || status == "incomplete") out.push_back(r);
    }
    return out;
}

std::string joinedRobotLogic(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        std::string_view t = trimSpace(v);
        if (t.empty()) continue;
        if (!out.empty()) out.append("\n\n");
        out.append(t);
    }
    return out;
}

namespace {

// Finds a fixed text in a line handed over in pieces; a match may span
// pieces. Within a piece the library's search does the work; only the few
// bytes at a piece's edges go through the matcher's states.
class PieceMatcher {
public:
    explicit PieceMatcher(std::string_view text) : text_(text) {
        // The longest proper prefix of the text that ends at each place.
        for (std::size_t i = 1, k = 0; i < text_.size(); ++i) {
            while (k > 0 && text_[i] != text_[k]) k = border_[k - 1];
            if (text_[i] == text_[k]) ++k;
            border_[i] = static_cast<std::uint8_t>(k);
        }
    }

    // Where in the piece the first match ends, or npos. `lineGoesOn`: the
    // line may continue past the piece, so a match may begin in it.
    std::size_t feed(std::string_view piece, bool lineGoesOn) {
        std::size_t i = 0;
        while (matched_ > 0 && i < piece.size()) {
            step(piece[i++]);
            if (matched_ == text_.size()) {
                matched_ = 0;
                return i;
            }
        }
        if (matched_ > 0) return std::string_view::npos;
        if (std::size_t at = piece.find(text_, i); at != std::string_view::npos) return at + text_.size();
        if (!lineGoesOn) return std::string_view::npos;
        // A match may begin among the piece's last bytes.
        for (std::size_t k = std::max(i, piece.size() - std::min(piece.size(), text_.size() - 1)); k < piece.size();
             ++k) {
            step(piece[k]);
        }
        return std::string_view::npos;
    }

    void reset() { matched_ = 0; }

private:
    void step(char c) {
        while (matched_ > 0 && text_[matched_] != c) matched_ = border_[matched_ - 1];
        if (text_[matched_] == c) ++matched_;
    }

    std::string_view text_;
    std::uint8_t border_[32] = {};
    std::size_t matched_ = 0;
};

// Reads the start of a line handed over in pieces, white space trimmed:
// whether the line is blank, whether it opens or closes a fence, and the
// value of a bullet naming a transcript event ("- ID: ", "- Last Rendered
// Event ID: "), the one part of a line that is kept. Other lines are looked
// at only up to these answers.
class LineStart {
public:
    void feed(std::string_view piece) {
        while (!piece.empty() && !decided_) {
            const std::size_t take = std::min(piece.size(), sizeof held_ - size_);
            std::memcpy(held_ + size_, piece.data(), take);
            size_ += take;
            piece.remove_prefix(take);
            settle(false);
        }
        if (eventID_) eventID_->append(piece);
    }
    void finish() { settle(true); }
    bool blank() const { return blank_; }
    bool fence() const { return fence_; }
    // The bullet's value, untrimmed, when the line is such a bullet.
    const std::optional<std::string>& eventID() const { return eventID_; }
    void reset() {
        size_ = 0;
        inText_ = false;
        decided_ = false;
        blank_ = true;
        fence_ = false;
        eventID_.reset();
    }

private:
    static constexpr std::string_view kEventIDBullets[] = {"- ID: ", "- Last Rendered Event ID: "};
    static constexpr std::size_t kHeadBytes = 26;  // the longer bullet's

    // A white-space character takes up to three bytes: each is judged once
    // three bytes are there, or once the line has ended, as trimming would.
    void settle(bool lineEnded) {
        std::size_t used = 0;
        while (!decided_ && used < size_) {
            std::string_view held(held_ + used, size_ - used);
            if (inText_) {
                if (held.size() < kHeadBytes && !lineEnded) break;
                fence_ = held.starts_with("```");
                for (std::string_view bullet : kEventIDBullets) {
                    if (held.starts_with(bullet)) eventID_ = std::string(held.substr(bullet.size()));
                }
                decided_ = true;
                break;
            }
            if (held.size() < 3 && !lineEnded) break;
            std::string_view window = held.substr(0, 3);
            const auto space = static_cast<std::size_t>(trimSpace(window).data() - window.data());
            if (space == 0) {
                inText_ = true;
                blank_ = false;
            }
            used += space;
        }
        if (used > 0) {
            std::memmove(held_, held_ + used, size_ - used);
            size_ -= used;
        }
        if (lineEnded) decided_ = true;
    }

    char held_[kHeadBytes + 4] = {};
    std::size_t size_ = 0;
    bool inText_ = false;
    bool decided_ = false;
    bool blank_ = true;
    bool fence_ = false;
    std::optional<std::string> eventID_;
};

// The number in the first "(turn-N)" of a line handed over in pieces: a
// whole decimal, a plus sign allowed, that fits 64 bits and is above 0; 0
// for anything else.
class TurnReader {
public:
    void feed(std::string_view part, bool lineGoesOn) {
        if (state_ == State::seeking) {
            const std::size_t after = open_.feed(part, lineGoesOn);
            if (after == std::string_view::npos) return;
            state_ = State::number;
            part.remove_prefix(after);
        }
        for (std::size_t i = 0; i < part.size() && state_ == State::number; ++i) {
            const char c = part[i];
            if (c == ')') {
                state_ = State::done;
                if (digits_ > 0 && !overflow_ && value_ > 0) turn_ = static_cast<std::int64_t>(value_);
            } else if (c == '+' && !signSeen_ && digits_ == 0) {
                signSeen_ = true;
            } else if (c >= '0' && c <= '9') {
                signSeen_ = true;
                ++digits_;
                const auto d = static_cast<std::uint64_t>(c - '0');
                if (value_ > (static_cast<std::uint64_t>(INT64_MAX) - d) / 10) overflow_ = true;
                if (!overflow_) value_ = value_ * 10 + d;
            } else {
                state_ = State::done;  // no whole number: no turn
            }
        }
    }
    // 0 until the closing parenthesis is read.
    std::int64_t turn() const { return turn_; }
    void reset() {
        open_.reset();
        state_ = State::seeking;
        signSeen_ = false;
        digits_ = 0;
        value_ = 0;
        overflow_ = false;
        turn_ = 0;
    }

private:
    enum class State { seeking, number, done };
    PieceMatcher open_{"(turn-"};
    State state_ = State::seeking;
    bool signSeen_ = false;
    std::size_t digits_ = 0;
    std::uint64_t value_ = 0;
    bool overflow_ = false;
    std::int64_t turn_ = 0;
};

// One pass over the log for its cut-back: the blocks open at each line that
// holds the session-event heading outside a fence (as the block split finds
// them), and the ones the cut-back keeps are remembered as byte ranges, never
// as text.
class SessionLogScanner {
public:
    SessionLogScanner(std::int64_t keep, std::int64_t currentTurn)
        : keep_(effectivePurgeTail(keep)), currentTurn_(currentTurn) {}

    void feed(std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t nl = piece.find('\n');
            const std::string_view part = piece.substr(0, nl);
            if (!part.empty()) {
                const bool lineGoesOn = nl == std::string_view::npos;
                lineStart_.feed(part);
                if (!headingFound_ && heading_.feed(part, lineGoesOn) != std::string_view::npos) headingFound_ = true;
                turn_.feed(part, lineGoesOn);
                offset_ += part.size();
                textEnd_ = offset_;
            }
            if (nl == std::string_view::npos) return;
            endLine();
            offset_ += 1;
            beginLine();
            piece.remove_prefix(nl + 1);
        }
    }

    SessionLogScan finish() {
        endLine();
        closeBlock(offset_, textEnd_);
        SessionLogScan out;
        out.Records = records_;
        out.Blank = blank_;
        out.Size = offset_;
        out.FirstEventID = std::move(firstEventID_);
        out.LastEventID = std::move(lastEventID_);
        if (blank_) return out;
        if (records_ == 0) {
            // A log without any block is kept whole.
            out.Retained.push_back({0, textEnd_});
            return out;
        }
        for (const KeptBlock& b : kept_) out.Retained.push_back(b.bytes);
        // The tail ends in one line feed: the last block's own go.
        if (!kept_.empty()) out.Retained.back().End = kept_.back().textEnd;
        return out;
    }

private:
    struct KeptBlock {
        SessionLogByteRange bytes;
        std::uint64_t textEnd = 0;
    };

    void endLine() {
        lineStart_.finish();
        if (!lineStart_.blank()) blank_ = false;
        // The fence flips first, so a closing fence line is itself tested
        // outside the fence.
        if (lineStart_.fence()) inFence_ = !inFence_;
        if (!inFence_ && headingFound_) {
            closeBlock(lineBegin_, textEndAtLine_);
            open_ = true;
            blockBegin_ = lineBegin_;
            blockTurn_ = turn_.turn();
            idFence_ = false;
        }
        // A fenced value holds text the program did not write itself (a
        // user request, a tool's output): a line in there that looks like an
        // id bullet names no event. The fences are counted from the block's
        // first line on, that line too (a heading that closes a fence opens
        // one within its block).
        if (!open_) return;
        if (lineStart_.fence()) {
            idFence_ = !idFence_;
        } else if (!idFence_ && lineStart_.eventID()) {
            std::string_view id = trimSpace(markdownUnquoteInline(*lineStart_.eventID()));
            if (!id.empty()) {
                if (firstEventID_.empty()) firstEventID_ = std::string(id);
                lastEventID_ = std::string(id);
            }
        }
    }

    void beginLine() {
        lineBegin_ = offset_;
        textEndAtLine_ = textEnd_;
        lineStart_.reset();
        heading_.reset();
        headingFound_ = false;
        turn_.reset();
    }

    void closeBlock(std::uint64_t end, std::uint64_t textEnd) {
        if (!open_) return;  // text before the first block is dropped
        open_ = false;
        ++records_;
        // Blocks of turns older than the last `keep` go; the oldest kept
        // turn is currentTurn - keep + 1, compared without computing it
        // below 1 (the turn comes from the state file and may be anything).
        if (currentTurn_ > keep_ && blockTurn_ >= 1 && blockTurn_ < currentTurn_ - keep_ + 1) return;
        kept_.push_back({{blockBegin_, end}, textEnd});
        if (kept_.size() > static_cast<std::size_t>(keep_)) kept_.pop_front();
    }

    const std::int64_t keep_;
    const std::int64_t currentTurn_;
    std::uint64_t offset_ = 0;
    std::uint64_t textEnd_ = 0;  // just behind the last byte that is not a line feed
    bool blank_ = true;
    bool inFence_ = false;
    bool idFence_ = false;  // the fence as the block's own lines have it
    std::size_t records_ = 0;
    bool open_ = false;
    std::uint64_t blockBegin_ = 0;
    std::int64_t blockTurn_ = 0;
    std::deque<KeptBlock> kept_;
    std::string firstEventID_;
    std::string lastEventID_;

    // The line being read.
    std::uint64_t lineBegin_ = 0;
    std::uint64_t textEndAtLine_ = 0;
    LineStart lineStart_;
    PieceMatcher heading_{kSessionEventHeading};
    bool headingFound_ = false;
    TurnReader turn_;
};

// The cut-back's reads and copies go through one buffer of this size.
constexpr std::size_t kLogPieceBytes = 256 * 1024;

}  // namespace

Result<SessionLogScan> scanSessionLog(const SessionLogPieces& next, std::int64_t keep, std::int64_t currentTurn) {
    SessionLogScanner scanner(keep, currentTurn);
    for (;;) {
        auto piece = next();
        TW_TRY(piece);
        if (piece->empty()) return scanner.finish();
        scanner.feed(*piece);
    }
}

Result<SessionLogScan> scanSessionLogFile(fs::ReadableFile& file, std::int64_t keep, std::int64_t currentTurn,
                                          std::optional<std::uint64_t> length) {
    std::unique_ptr<char[]> buffer(new char[kLogPieceBytes]);
    std::uint64_t size = 0;
    return scanSessionLog(
        [&]() -> Result<std::string_view> {
            std::size_t want = kLogPieceBytes;
            if (length) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *length - size));
            if (want == 0) return std::string_view();
            auto n = fs::readSome(file, buffer.get(), want);
            TW_TRY(n);
            size += *n;
            // The file grew past the bound while it was read.
            if (size > fs::kMaxSessionLogBytes) return fail(fs::fileTooLarge(file.path, fs::kMaxSessionLogBytes));
            return std::string_view(buffer.get(), *n);
        },
        keep, currentTurn);
}

namespace {

SessionLogScan scanText(std::string_view text, std::int64_t keep, std::int64_t currentTurn) {
    SessionLogScanner scanner(keep, currentTurn);
    scanner.feed(text);
    return scanner.finish();
}

}  // namespace

std::size_t countSessionEventBlocks(std::string_view text) { return scanText(text, 0, 0).Records; }

std::int64_t turnNumberFromSessionEventBlock(std::string_view block) {
    TurnReader reader;
    reader.feed(block.substr(0, block.find('\n')), false);
    return reader.turn();
}

std::string retainedSessionLogTailMarkdown(std::string_view content, std::int64_t keep, std::int64_t currentTurn) {
    const SessionLogScan scan = scanText(content, keep, currentTurn);
    std::string out;
    if (scan.Retained.empty()) return out;
    std::size_t size = 1;
    for (const SessionLogByteRange& r : scan.Retained) size += r.End - r.Begin;
    out.reserve(size);
    for (const SessionLogByteRange& r : scan.Retained) out.append(content.substr(r.Begin, r.End - r.Begin));
    out.push_back('\n');
    return out;
}

Status appendSessionLogRecord(std::string_view root, std::string_view sessionID, const SessionLogRecord& record) {
    return appendSessionLogRecordMarkdown(sessionLogPathForTurn(root, sessionID), record);
}

namespace {

// Rewrites the log, keeping the byte ranges of the log as read that `keep`
// gives (behind them one line feed, when there are any) and every record
// appended since. The log is read and the kept bytes written without its
// lock, which is held only to note where the log ends, and then to carry
// over what was appended meanwhile and put the new file in place
// (fs::openFileSnapshot, replaceSnapshotFile). When another process
// replaced the log in the meantime (a closeout of the same session at the
// same time, which has just rewritten it), the rewrite starts over on the
// new log and holds the lock throughout, so that it is not outrun again.
// `open` takes the snapshot, holding the lock throughout when asked to.
// Failures to read the log are wrapped in `notes.read`, the others in
// `notes.write`; an empty note leaves the failure as it is. Gives the
// length of the kept bytes at the head of the new log, or none, with
// nothing done, when there is no log.
struct RewriteNotes {
    std::string_view read;
    std::string_view write;
};
using SnapshotOpener = std::function<Result<fs::FileSnapshot>(bool keepLock)>;
Error noted(std::string_view note, const Error& cause) { return note.empty() ? cause : wrapError(note, cause); }
Result<std::optional<std::uint64_t>> rewriteSessionLog(
    const std::string& path, RewriteNotes notes, const SnapshotOpener& open,
    const std::function<Result<std::vector<SessionLogByteRange>>(fs::FileSnapshot&)>& keep,
    const std::function<void()>& beforeSwap) {
    std::unique_ptr<char[]> buffer(new char[kLogPieceBytes]);
    for (const bool keepLock : {false, true}) {
        auto snapshot = open(keepLock);
        if (!snapshot && fs::isNotExist(snapshot.error())) return std::nullopt;
        if (!snapshot) return fail(noted(notes.read, snapshot.error()));
        auto kept = keep(*snapshot);
        if (!kept) return fail(noted(notes.read, kept.error()));
        std::uint64_t keptBytes = kept->empty() ? 0 : 1;
        for (const SessionLogByteRange& r : *kept) keptBytes += r.End - r.Begin;
        // Copies the log's bytes from `at` to `end`, or to its end when
        // there is none, a buffer at a time.
        std::optional<Error> unread;
        auto copy = [&](std::uint64_t at, std::optional<std::uint64_t> end, const fs::ByteSink& sink) -> Status {
            while (!end || at < *end) {
                const auto want = static_cast<std::size_t>(end ? std::min<std::uint64_t>(kLogPieceBytes, *end - at)
                                                               : kLogPieceBytes);
                auto n = fs::readAt(snapshot->file, at, buffer.get(), want);
                if (n && *n == 0 && !end) break;
                if (n && *n == 0) n = fail(path + ": the log shrank while it was cut back");
                if (!n) {
                    unread = n.error();
                    return fail(n.error());
                }
                sink(std::string_view(buffer.get(), *n));
                at += *n;
            }
            return {};
        };
        auto rewrite = [&](const fs::ByteSink& sink) -> Status {
            for (const SessionLogByteRange& r : *kept) TW_TRY(copy(r.Begin, r.End, sink));
            if (!kept->empty()) sink("\n");
            if (beforeSwap) beforeSwap();
            return {};
        };
        // The records appended meanwhile, as they would have been appended
        // to the rewritten log: one that followed the old log's last record
        // loses its separator when nothing is kept before it. A log that
        // cannot be read kept its lock throughout: no record came.
        auto carry = [&](const fs::ByteSink& sink) -> Status {
            if (!snapshot->readable) return {};
            std::uint64_t from = snapshot->size;
            if (kept->empty()) {
                char head[kSessionLogSeparator.size()];
                auto n = fs::readAt(snapshot->file, from, head, sizeof head);
                if (n && std::string_view(head, *n) == kSessionLogSeparator) from += *n;
            }
            return copy(from, std::nullopt, sink);
        };
        auto replaced = fs::replaceSnapshotFile(*snapshot, rewrite, carry);
        if (unread) return fail(noted(notes.read, *unread));
        if (!replaced) return fail(noted(notes.write, replaced.error()));
        if (*replaced) return keptBytes;
    }
    return fail(noted(notes.write, makeError(path + " was replaced by another process while it was rewritten")));
}

}  // namespace

Result<std::uint64_t> purgeSessionLog(std::string_view logPath, std::int64_t purgeTail, std::int64_t promptIndex,
                                      const std::function<void()>& beforeSwap) {
    const std::string path = trimmed(logPath);
    TW_TRY_NOTE(fs::makeDirectories(fs::dirName(path), 0755), "prepare session log purge path");
    // The log may be larger than the memory the process may take: it is read
    // once to find the tail, and the tail copied from it a piece at a time
    // into the file that replaces it. A kill on the way leaves the old log
    // whole.
    auto cut = rewriteSessionLog(
        path, {"read session log for purge", "purge session log"},
        [&](bool keepLock) { return fs::openFileSnapshot(path, fs::kMaxSessionLogBytes, keepLock); },
        [&](fs::FileSnapshot& snapshot) -> Result<std::vector<SessionLogByteRange>> {
            auto scan = scanSessionLogFile(snapshot.file, purgeTail, promptIndex, snapshot.size);
            TW_TRY(scan);
            return std::move(scan->Retained);
        },
        beforeSwap);
    TW_TRY(cut);
    if (!*cut) return fail("purge session log: " + path + " does not exist");
    return **cut;
}

Status emptySessionLog(std::string_view logPath, const std::function<void()>& beforeSwap) {
    // Replaced, like the cut-back, not truncated in place: an interrupted
    // write never leaves part of a log behind. Nothing of the log is kept,
    // so neither its size nor read access to it stands in the way. Its
    // failures are given as they are.
    const std::string path(logPath);
    bool unopenable = false;
    auto emptied = rewriteSessionLog(
        path, {},
        [&](bool keepLock) {
            auto snapshot = fs::openFileSnapshotToEmpty(path, keepLock);
            unopenable = !snapshot && snapshot.error().sysErrno == EACCES;
            return snapshot;
        },
        [](fs::FileSnapshot&) -> Result<std::vector<SessionLogByteRange>> { return {}; }, beforeSwap);
    // A log this process may neither read nor write cannot be locked; no
    // append of it can come either, so it is replaced as it is.
    if (unopenable) return fs::replaceFileFollowingLinks(path, "", 0644);
    TW_TRY(emptied);
    if (!*emptied) {
        // A log that is not there is made, empty; one that an append made
        // meanwhile is left as it is, its records kept as carried over.
        if (beforeSwap) beforeSwap();
        return fs::touchFile(path, 0644);
    }
    return {};
}

}  // namespace tarnwell
