#include "evidence/transcript_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <variant>

#include "base/clock.h"
#include "base/text.h"
#include "base/utf8.h"
#include "json/reader.h"
#include "evidence/hook_values.h"
#include "evidence/transcript_lines.h"
#include "model/state.h"
#include "store/paths.h"

namespace tarnwell {

static_assert(kTranscriptLinePadding >= simdjson::SIMDJSON_PADDING);

namespace {

std::string_view withoutLineEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

void finish(TranscriptCapture& c, std::string_view status, std::string reason = {}) {
    c.Status = std::string(status);
    c.NoReadReason = std::move(reason);
}

// Whether the \u escape the text starts with may spell a character of the
// cursor's id or of "session.start". Any other character cannot be part of
// either; a surrogate (half of a pair), or what does not read as an escape,
// may.
bool escapeMayHide(std::string_view text, std::string_view lastEventID) {
    const std::optional<char32_t> cp = json::unicodeEscapeAt(text, 0);
    if (!cp || (*cp >= 0xD800 && *cp <= 0xDFFF)) return true;
    std::string character;  // at most three bytes: no allocation
    appendUtf8(character, *cp);
    return lastEventID.find(character) != std::string_view::npos ||
           std::string_view("session.start").find(character) != std::string_view::npos;
}

}  // namespace

// The first place in the text where a line before the cursor may matter:
// the cursor's id, "session.start", or a \u escape that may spell part of
// either. A plain id holds no backslash, so a match starting with one is a
// \u.
BeforeCursorSearch::BeforeCursorSearch(std::string_view lastEventID)
    : id_(lastEventID), search_({lastEventID, "session.start", "\\u"}) {}

std::size_t BeforeCursorSearch::find(std::string_view text) const {
    for (std::size_t from = 0;;) {
        const std::size_t at = search_.find(text.substr(from));
        if (at == std::string_view::npos) return at;
        from += at;
        if (text[from] != '\\' || escapeMayHide(text.substr(from), id_)) return from;
        from += 1;  // the id may start with the u
    }
}

std::size_t BeforeCursorSearch::longest() const { return std::max(id_.size(), std::string_view("session.start").size()); }

namespace {

std::size_t countLineFeeds(std::string_view text) {
    std::size_t count = 0;
    for (const char* p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p) {
        ++count;
    }
    return count;
}

// The whole lines at the front of the reader's buffer that cannot matter
// before the cursor, passed over at once: the buffer is searched once for
// what may matter rather than line by line. What can matter never spans a
// line feed (the cursor's id is plain), so a line passed here is one that
// mayMatterBeforeCursor would refuse. A line that runs past the buffer is
// left to readDebugTranscriptLine. The lines are counted only when asked.
struct PassedLines {
    std::int64_t offset = 0;  // where the first one starts in the file
    std::int64_t bytes = 0;
    std::size_t lines = 0;
};
PassedLines passLinesBeforeCursor(TranscriptLineReader& r, const BeforeCursorSearch& search, bool count) {
    const std::string_view rest(r.buffer.get() + r.begin, r.end - r.begin);
    const std::size_t matters = search.find(rest);
    const std::size_t lastFeed = rest.substr(0, matters).rfind('\n');
    if (lastFeed == std::string_view::npos) return {};
    const std::string_view passed = rest.substr(0, lastFeed + 1);
    PassedLines p{r.position, static_cast<std::int64_t>(passed.size()), count ? countLineFeeds(passed) : 0};
    r.begin += passed.size();
    r.position += p.bytes;
    return p;
}

}  // namespace

ResolvedTranscriptPath resolveTranscriptPath(std::string_view transcriptPath, std::string_view cwd) {
    std::string_view t = trimSpace(transcriptPath);
    if (t.find('\0') != std::string_view::npos) return {{}, "hook payload included an unsupported transcript_path"};
    if (!t.empty() && t.front() == '/') return {cleanPath(t), {}};
    if (isBlank(cwd)) return {{}, "relative transcript_path cannot be resolved without cwd"};
    std::string joined(cwd);
    joined.push_back('/');
    joined.append(t);
    std::string r = cleanPath(joined);
    std::optional<std::string> rel = relativePathLexical(cwd, r);
    if (!rel || *rel == ".." || rel->starts_with("../")) return {{}, "relative transcript_path escapes cwd"};
    return {std::move(r), {}};
}

namespace {

// Fills the reader's empty buffer with the next bytes; false at the end.
Result<bool> refill(TranscriptLineReader& r) {
    if (r.atEnd) return false;
    std::size_t size = kTranscriptReadBuffer;
    if (r.positional && r.stopAt >= r.readOffset) {
        size = std::min(size, static_cast<std::size_t>(r.stopAt - r.readOffset));
    }
    auto n = r.positional ? fs::readAt(r.file, static_cast<std::uint64_t>(r.readOffset), r.buffer.get(), size)
                          : fs::readSome(r.file, r.buffer.get(), size);
    TW_TRY(n);
    r.readOffset += static_cast<std::int64_t>(*n);
    r.begin = 0;
    r.end = *n;
    if (*n == 0) r.atEnd = true;
    return *n != 0;
}

// Room for `size` bytes in the text, its old room given back first so that
// a long line is never held beside the room of the one before; false when
// the process cannot get it.
bool holdRoom(std::string& text, std::size_t size) {
    if (text.capacity() >= size) return true;
    std::string().swap(text);
    try {
        text.reserve(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The fields of a line that is not held, from its kept bytes read again a
// buffer at a time.
Result<UndecodedLineFields> scanKeptBytes(TranscriptLineReader& r, std::int64_t offset, std::size_t keep) {
    if (!r.scanBuffer) r.scanBuffer.reset(new char[kTranscriptReadBuffer]);
    UndecodedLineScan scan;
    for (std::size_t done = 0; done < keep;) {
        auto n = fs::readAt(r.file, static_cast<std::uint64_t>(offset) + done, r.scanBuffer.get(),
                            std::min(kTranscriptReadBuffer, keep - done));
        TW_TRY(n);
        if (*n == 0) break;  // the file shrank since: what is left of the line
        scan.feed(std::string_view(r.scanBuffer.get(), *n));
        done += *n;
    }
    return scan.fields();
}

// A line that runs past the buffer. Its end is looked for first, the bytes
// going through the buffer (and, with a cursor id, searched for what may
// matter); only then are its kept bytes read again at their offset, straight
// into room of their size.
Result<std::optional<TranscriptLine>> readLongLine(TranscriptLineReader& r, std::size_t limit,
                                                   const BeforeCursorSearch* passUnlessMatters) {
    TranscriptLine line;
    line.Offset = r.position;
    bool mayMatter = passUnlessMatters == nullptr;
    // The last bytes searched, searched again with the next ones: what may
    // matter can straddle two reads. An escape cut at the end of the bytes
    // searched reads as one that may matter.
    const std::size_t overlap = mayMatter ? 0 : passUnlessMatters->longest();
    std::string& searched = r.searched;
    searched.clear();
    for (;;) {
        const std::string_view bytes(r.buffer.get() + r.begin, r.end - r.begin);
        const std::size_t feed = bytes.find('\n');
        const std::string_view part = bytes.substr(0, feed == std::string_view::npos ? bytes.size() : feed + 1);
        const std::size_t before = static_cast<std::size_t>(line.ObservedBytes);
        line.ObservedBytes += static_cast<std::int64_t>(part.size());
        r.begin += part.size();  // the bytes after the line stay in the buffer for the next one
        if (!mayMatter && before < limit) {
            const std::string_view kept = part.substr(0, std::min(part.size(), limit - before));
            searched.erase(0, searched.size() > overlap ? searched.size() - overlap : 0);
            searched.append(kept);
            mayMatter = passUnlessMatters->find(withoutLineEnd(searched)) !=
                        std::string_view::npos;
        }
        if (feed != std::string_view::npos) break;
        auto filled = refill(r);
        TW_TRY(filled);
        if (!*filled) break;
    }
    r.position += line.ObservedBytes;
    line.Oversized = line.ObservedBytes > static_cast<std::int64_t>(limit);
    if (!mayMatter) {
        line.Passed = true;
        return std::optional<TranscriptLine>{line};
    }

    const std::size_t keep = std::min(static_cast<std::size_t>(line.ObservedBytes), limit);
    if (!line.Oversized) {
        if (holdRoom(r.spill, keep + kTranscriptLinePadding)) {
            r.spill.resize_and_overwrite(keep, [](char*, std::size_t size) { return size; });
            auto n = fs::readAt(r.file, static_cast<std::uint64_t>(line.Offset), r.spill.data(), keep);
            TW_TRY(n);
            r.spill.resize(*n);  // the file shrank since: what is left of the line
            line.Kept = withoutLineEnd(r.spill);
            return std::optional<TranscriptLine>{line};
        }
    }
    auto fields = scanKeptBytes(r, line.Offset, keep);
    TW_TRY(fields);
    line.Fields = std::move(*fields);
    return std::optional<TranscriptLine>{line};
}

}  // namespace

Result<std::optional<TranscriptLine>> readDebugTranscriptLine(TranscriptLineReader& r, std::int64_t lineLimit,
                                                              const BeforeCursorSearch* passUnlessMatters) {
    const std::size_t limit = lineLimit < 0 ? 0 : static_cast<std::size_t>(lineLimit);
    if (r.begin == r.end) {
        auto filled = refill(r);
        TW_TRY(filled);
        if (!*filled) return std::optional<TranscriptLine>{};
    }
    const char* start = r.buffer.get() + r.begin;
    const void* nl = std::memchr(start, '\n', r.end - r.begin);
    if (nl == nullptr) return readLongLine(r, limit, passUnlessMatters);
    // The whole line lies in the buffer: no copy.
    const std::size_t piece = static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
    TranscriptLine line;
    line.Offset = r.position;
    line.ObservedBytes = static_cast<std::int64_t>(piece);
    line.Kept = withoutLineEnd(std::string_view(start, std::min(piece, limit)));
    line.Oversized = piece > limit;
    r.begin += piece;
    r.position += line.ObservedBytes;
    return std::optional<TranscriptLine>{line};
}

namespace {

bool asciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x80 * kEachByte;

// The high bit of each byte of the word that is an ASCII blank. Each byte is
// compared on its low seven bits, where no sum or difference below carries
// into the next byte; a byte with its high bit set is no blank.
std::uint64_t asciiBlankBytes(std::uint64_t word) {
    const std::uint64_t low = word & ~kHighBits;
    const std::uint64_t fromTab = low + (0x80 - '\t') * kEachByte;     // high bit: at least a tab
    const std::uint64_t toReturn = (0x80 + '\r') * kEachByte - low;    // high bit: at most a carriage return
    const std::uint64_t notSpace = (low ^ (' ' * kEachByte)) + 0x7F * kEachByte;  // high bit: not a space
    return ((fromTab & toReturn) | ~notSpace) & ~word & kHighBits;
}

// The first byte from `p` on that is not an ASCII blank, or `end`: 64 bytes
// at a time, then eight, then one.
const char* skipAsciiBlanks(const char* p, const char* end) {
    if (p == end || !asciiBlank(*p)) return p;  // most lines have content from their first byte
    while (end - p >= 64) {
        std::uint64_t blank = kHighBits;
        for (int i = 0; i < 8; ++i) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * i, 8);
            blank &= asciiBlankBytes(word);
        }
        if (blank != kHighBits) break;
        p += 64;
    }
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (asciiBlankBytes(word) != kHighBits) break;
        p += 8;
    }
    while (p != end && asciiBlank(*p)) ++p;
    return p;
}

}  // namespace

Result<std::int64_t> passBlankLines(TranscriptLineReader& r, std::int64_t lineLimit) {
    std::int64_t passed = 0;
    if (lineLimit < static_cast<std::int64_t>(kTranscriptReadBuffer)) return passed;
    for (;;) {
        if (r.begin == r.end) {
            auto filled = refill(r);
            TW_TRY(filled);
            if (!*filled) return passed;
        }
        const char* start = r.buffer.get() + r.begin;
        const char* end = r.buffer.get() + r.end;
        const char* content = skipAsciiBlanks(start, end);
        const char* feed = content;
        while (feed != start && feed[-1] != '\n') --feed;
        const auto n = static_cast<std::size_t>(feed - start);
        r.begin += n;
        r.position += static_cast<std::int64_t>(n);
        passed += static_cast<std::int64_t>(n);
        // Stop before a line with content, and before blanks that may go on
        // past the buffer.
        if (r.begin != r.end) return passed;
    }
}

bool cursorIDIsPlain(std::string_view lastEventID) {
    if (lastEventID.empty() || lastEventID.find("\xEF\xBF\xBD") != std::string_view::npos) return false;
    for (const char ch : lastEventID) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == '"' || c == '\\' || c == '/') return false;
    }
    return true;
}

bool mayMatterBeforeCursor(std::string_view text, std::string_view lastEventID) {
    return BeforeCursorSearch(lastEventID).find(text) != std::string_view::npos;
}

namespace {

// Lines of more bytes than this are decoded by a parser of their own, freed
// before the next one is taken: the parser's room for a line is many times
// the line, and the one reused for every line would keep it to the end of
// the read, and hold it beside the room of a larger line while it grows.
constexpr std::size_t kLargeLine = std::size_t{1} << 20;

// The event of a line that is not decoded, from a scan of its kept bytes:
// a line over the limit, or one too large to decode in the memory the
// process can get (the event's warning tells of those that are kept).
struct Summary {
    TranscriptEvent Event;
    std::int64_t ForMemoryBytes = 0;  // the line's bytes when it was summarized for want of memory
};

void noteSummarizedForMemory(TranscriptCapture& c, const Summary& s) {
    if (s.ForMemoryBytes == 0) return;
    c.LinesSummarizedForMemory += 1;
    c.LargestSummarizedForMemory = std::max(c.LargestSummarizedForMemory, s.ForMemoryBytes);
}

using DecodedLine = std::variant<std::monostate, TranscriptLineView, Summary>;

// The events met before the cursor, kept in case the cursor never comes.
// Usually it does, so a decoded line is held only as its place in the file,
// and is read and decoded again when the events are asked for; the events
// of large lines, whose decoding costs far more than their records, and of
// summarized lines are built at once. Lines passed over without decoding
// are held as runs of places, and sifted only when what they hold is asked
// for.
class PreCursorEvents {
public:
    std::size_t held() const { return held_; }  // events decoded or summarized
    std::size_t passedLines() const { return passedLines_; }

    // A line decoded or summarized; a line that is dropped leaves nothing.
    void add(const TranscriptLine& line, DecodedLine decoded) {
        if (const auto* view = std::get_if<TranscriptLineView>(&decoded)) {
            if (line.Kept.size() <= kLargeLine) {
                entries_.push_back({line.Offset, line.ObservedBytes, 0, std::nullopt});
            } else {
                // Its runtime details were taken when it was decoded.
                TranscriptCapture scratch;
                addBuilt(Summary{buildDebugTranscriptEvent(*view, scratch), 0});
            }
        } else if (auto* summary = std::get_if<Summary>(&decoded)) {
            addBuilt(std::move(*summary));
        } else {
            return;
        }
        ++held_;
    }
    void addPassed(std::int64_t offset, std::int64_t bytes, std::size_t lines) {
        if (!entries_.empty() && entries_.back().lines > 0 &&
            entries_.back().offset + entries_.back().length == offset) {
            entries_.back().length += bytes;
            entries_.back().lines += lines;
        } else {
            entries_.push_back({offset, bytes, lines, std::nullopt});
        }
        passedLines_ += lines;
    }

    // Reads the passed lines again and decodes them: each becomes the event
    // it is, or nothing. The first `limit` events of all stay, and the
    // number of the others is returned. A passed line can be neither the
    // cursor line nor one with runtime details.
    template <typename Decode>
    Result<std::size_t> sift(fs::ReadableFile& file, std::int64_t lineLimit, std::size_t limit, Decode&& decode) {
        std::vector<Entry> before = std::move(entries_);
        entries_.clear();
        entries_.reserve(std::min(before.size(), limit));
        held_ = 0;
        passedLines_ = 0;
        std::size_t omitted = 0;
        TranscriptLineReader reader{file};
        reader.positional = true;
        for (const Entry& e : before) {
            if (e.lines == 0) {
                if (held_ < limit) {
                    entries_.push_back(e);
                    ++held_;
                } else {
                    ++omitted;
                }
                continue;
            }
            // Only the run's bytes are read.
            reader.readOffset = reader.position = e.offset;
            reader.stopAt = e.offset + e.length;
            reader.begin = reader.end = 0;
            reader.atEnd = false;
            while (reader.position < e.offset + e.length) {
                TW_TRY(passBlankLines(reader, lineLimit));
                auto next = readDebugTranscriptLine(reader, lineLimit);
                TW_TRY(next);
                if (!*next) break;
                DecodedLine decoded = decode(**next);
                if (std::holds_alternative<std::monostate>(decoded)) continue;
                if (held_ < limit) {
                    add(**next, std::move(decoded));
                } else {
                    ++omitted;
                }
            }
        }
        return omitted;
    }

    // The events in file order. A line read again decoded once already, so
    // it decodes again, unless the file changed under it or memory runs
    // short this time; its runtime details were taken when it was first
    // read.
    template <typename Decode>
    std::vector<TranscriptEvent> takeEvents(fs::ReadableFile& file, TranscriptCapture& capture, Decode&& decode) {
        std::vector<TranscriptEvent> out;
        out.reserve(entries_.size());
        TranscriptCapture scratch;
        std::string text;
        for (const Entry& e : entries_) {
            if (e.built) {
                noteSummarizedForMemory(capture, built_[*e.built]);
                out.push_back(std::move(built_[*e.built].Event));
                continue;
            }
            const auto length = static_cast<std::size_t>(e.length);
            text.reserve(length + kTranscriptLinePadding);
            text.resize(length);
            auto n = fs::readAt(file, static_cast<std::uint64_t>(e.offset), text.data(), length);
            if (!n || *n != length) continue;
            TranscriptLine line;
            line.Kept = withoutLineEnd(text);
            line.Offset = e.offset;
            line.ObservedBytes = e.length;
            DecodedLine decoded = decode(line);
            if (const auto* view = std::get_if<TranscriptLineView>(&decoded)) {
                out.push_back(buildDebugTranscriptEvent(*view, scratch));
            } else if (auto* summary = std::get_if<Summary>(&decoded)) {
                noteSummarizedForMemory(capture, *summary);
                out.push_back(std::move(summary->Event));
            }
        }
        return out;
    }

private:
    struct Entry {
        std::int64_t offset = 0;
        std::int64_t length = 0;  // the line's bytes, its line end included
        std::size_t lines = 0;    // above 0: a run of passed lines, not decoded yet
        std::optional<std::size_t> built;  // the index in `built_` for an event already built
    };
    void addBuilt(Summary summary) {
        entries_.push_back({0, 0, 0, built_.size()});
        built_.push_back(std::move(summary));
    }
    std::vector<Entry> entries_;
    std::vector<Summary> built_;
    std::size_t held_ = 0;
    std::size_t passedLines_ = 0;
};

// What a read does with the line it meets.
enum class Mode {
    // Before the cursor, while no more lines than the event limit precede
    // it: a line that cannot be the cursor line or set runtime details is
    // passed over, only its place held, since its event cannot be omitted.
    Sift,
    // Before the cursor: every line decoded, its event held or counted as
    // omitted.
    Count,
    // Before the cursor, an event omitted already, when that is all that
    // needs knowing: lines are passed over as in Sift, and not even held.
    Seek,
    // After the cursor, or without one: every line decoded and its event
    // kept.
    Keep,
};

// One read of an open transcript, from its start to its end.
class CursorRead {
public:
    CursorRead(TranscriptCapture& c, fs::ReadableFile& file, std::string_view lastEventID, bool cursorInUse,
               const TranscriptReadOptions& options)
        : c_(c), file_(file), lastEventID_(lastEventID), lineLimit_(options.LineLimit), search_(lastEventID),
          reader_(file) {
        const bool shortcut = options.Shortcut && cursorInUse && cursorIDIsPlain(lastEventID);
        seekWhenOmitted_ = shortcut && options.Omitted == OmittedCount::AnyIsEnough;
        mode_ = !cursorInUse ? Mode::Keep : shortcut ? Mode::Sift : Mode::Count;
    }

    // False when a read failed; the capture says why.
    bool run() {
        // No whole line of the buffer can be over a limit of at least its size.
        const bool passWholeLines = lineLimit_ >= static_cast<std::int64_t>(kTranscriptReadBuffer);
        for (;;) {
            auto blanks = passBlankLines(reader_, lineLimit_);
            if (!blanks) return failed(blanks.error());
            c_.CapturedBytes += *blanks;
            if (passWholeLines && passing()) {
                const PassedLines passed = passLinesBeforeCursor(reader_, search_, mode_ == Mode::Sift);
                c_.CapturedBytes += passed.bytes;
                if (passed.bytes > 0) pass(passed.offset, passed.bytes, passed.lines);
            }
            // A long line before the cursor is held only when it may matter.
            auto next = readDebugTranscriptLine(reader_, lineLimit_, passing() ? &search_ : nullptr);
            if (!next) return failed(next.error());
            if (!*next) break;
            const TranscriptLine& line = **next;
            c_.CapturedBytes += line.ObservedBytes;
            if (passing() && (line.Passed || (!line.Oversized && !line.Fields &&
                                              search_.find(line.Kept) == std::string_view::npos))) {
                pass(line.Offset, line.ObservedBytes, 1);
                continue;
            }
            if (!take(line)) return false;
        }
        return true;
    }

    bool cursorFound() const { return mode_ == Mode::Keep; }

    // The events before a cursor that never came, in place of the events
    // after it.
    bool takeEventsBeforeCursor() {
        if (!sift()) return false;
        c_.Events = before_.takeEvents(file_, c_, [&](const TranscriptLine& line) { return decode(line); });
        return true;
    }

private:
    bool passing() const { return mode_ == Mode::Sift || mode_ == Mode::Seek; }

    bool failed(const Error& err) {
        finish(c_, kTranscriptUnreadable, err.message);
        return false;
    }

    // Lines passed over before the cursor.
    void pass(std::int64_t offset, std::int64_t bytes, std::size_t lines) {
        if (mode_ != Mode::Sift) return;
        before_.addPassed(offset, bytes, lines);
        countOnceBeyondTheLimit();
    }

    // Once more lines than the event limit precede the cursor, an event may
    // be left out: from there on every line is decoded, and the passed ones
    // are sifted only when what they hold is asked for.
    void countOnceBeyondTheLimit() {
        if (before_.held() + before_.passedLines() > kTranscriptEventLimit) mode_ = Mode::Count;
    }

    // The events of the passed lines taken in: the first of all the events
    // held stay, the others are counted as omitted.
    bool sift() {
        if (before_.passedLines() == 0) return true;
        auto omitted =
            before_.sift(file_, lineLimit_, kTranscriptEventLimit, [&](const TranscriptLine& line) { return decode(line); });
        if (!omitted) return failed(omitted.error());
        c_.OmittedEventCount += static_cast<std::int64_t>(*omitted);
        return true;
    }

    // The line decoded (nothing for a line that is dropped), or summarized
    // from its kept bytes: a line over the limit, and one too large to hold
    // or to decode in the memory the process can get, so that the read goes
    // on and the cursor can move past it. Every line of a read is decoded
    // here, whichever pass meets it.
    DecodedLine decode(const TranscriptLine& line) {
        large_.reset();
        if (!line.Oversized && !line.Fields) {
            try {
                simdjson::dom::parser& parser = line.Kept.size() > kLargeLine ? large_.emplace() : parser_;
                if (auto view = decodeDebugTranscriptLine(parser, line.Kept, true)) return *view;
                return {};
            } catch (const std::bad_alloc&) {
                large_.reset();
                parser_ = simdjson::dom::parser{};  // whatever room it got goes back
            }
        }
        std::optional<TranscriptEvent> event =
            line.Fields ? buildOversizedDebugTranscriptEvent(*line.Fields, line.ObservedBytes, lineLimit_)
                        : buildOversizedDebugTranscriptEvent(line.Kept, line.ObservedBytes, lineLimit_);
        if (!event) return {};
        return Summary{std::move(*event), line.Oversized ? 0 : line.ObservedBytes};
    }

    bool take(const TranscriptLine& line) {
        DecodedLine decoded = decode(line);
        if (std::holds_alternative<std::monostate>(decoded)) return true;
        const TranscriptLineView* view = std::get_if<TranscriptLineView>(&decoded);
        Summary* summary = std::get_if<Summary>(&decoded);
        const std::string_view id = view != nullptr ? view->ID : std::string_view(summary->Event.ID);

        if (mode_ == Mode::Keep && c_.Events.size() < kTranscriptEventLimit) {
            if (view != nullptr) {
                // Building the records takes the runtime details too.
                c_.Events.push_back(buildDebugTranscriptEvent(*view, c_));
            } else {
                noteSummarizedForMemory(c_, *summary);
                c_.Events.push_back(std::move(summary->Event));
            }
            return true;
        }
        if (view != nullptr) noteDebugTranscriptRuntime(*view, c_);
        if (mode_ != Mode::Keep && id == lastEventID_) {
            // Whether, or how many, events were omitted may depend on the
            // lines passed over: unless an omitted one is all that needs
            // knowing and one was, they are sifted.
            if (mode_ != Mode::Sift && !(seekWhenOmitted_ && c_.OmittedEventCount > 0) && !sift()) return false;
            mode_ = Mode::Keep;
            before_ = {};  // not needed any more
            return true;
        }
        switch (mode_) {
            case Mode::Keep:
                c_.OmittedEventCount += 1;
                if (c_.NoReadReason.empty()) c_.NoReadReason = "transcript exceeded configured event render limit";
                return true;
            case Mode::Seek: return true;
            case Mode::Sift:
            case Mode::Count:
                // Past the first events held, an event is omitted whatever the
                // passed lines hold. Sifting may meet that too, when every
                // line before the cursor may matter and none was passed: the
                // omitted events then have to be counted, so passing ends.
                if (before_.held() >= kTranscriptEventLimit) {
                    c_.OmittedEventCount += 1;
                    mode_ = seekWhenOmitted_ ? Mode::Seek : Mode::Count;
                    return true;
                }
                break;
        }
        before_.add(line, std::move(decoded));
        if (mode_ == Mode::Sift) countOnceBeyondTheLimit();
        return true;
    }

    TranscriptCapture& c_;
    fs::ReadableFile& file_;
    std::string_view lastEventID_;
    std::int64_t lineLimit_;
    BeforeCursorSearch search_;
    bool seekWhenOmitted_ = false;
    Mode mode_ = Mode::Keep;
    simdjson::dom::parser parser_;  // one parser, reused for every line
    std::optional<simdjson::dom::parser> large_;
    TranscriptLineReader reader_;
    PreCursorEvents before_;
};

}  // namespace

TranscriptCapture readDebugTranscriptCapture(const HookEvent& event, std::string_view cwd,
                                             std::string_view previousTranscriptPath, std::string_view lastEventID,
                                             const TranscriptReadOptions& options) {
    TranscriptCapture c;
    c.Path = nonBlank(event.TranscriptPath);
    c.ReadAt = utcNowISO();
    c.MaxBytes = options.LineLimit;
    c.MaxEvents = static_cast<std::int64_t>(kTranscriptEventLimit);
    if (c.Path.empty()) {
        finish(c, kTranscriptMissing, "hook payload did not include transcript_path");
        return c;
    }

    ResolvedTranscriptPath resolved = resolveTranscriptPath(c.Path, cwd);
    if (!resolved.Reason.empty()) {
        finish(c, kTranscriptUnsupported, std::move(resolved.Reason));
        return c;
    }
    auto info = fs::statPath(resolved.Path);
    if (!info) {
        if (fs::isNotExist(info.error())) {
            finish(c, kTranscriptMissing, "transcript_path did not exist");
        } else {
            finish(c, kTranscriptUnreadable, info.error().message);
        }
        return c;
    }
    if (info->type == fs::FileType::Directory) {
        finish(c, kTranscriptUnsupported, "transcript_path was a directory");
        return c;
    }
    // A FIFO, socket or device may never reach an end of file; reading one
    // would hold the agent up.
    if (info->type != fs::FileType::Regular) {
        finish(c, kTranscriptUnsupported, "transcript_path was not a regular file");
        return c;
    }
    c.OriginalBytes = static_cast<std::int64_t>(info->size);

    auto opened = fs::openForReading(resolved.Path);
    if (!opened) {
        finish(c, kTranscriptUnreadable, opened.error().message);
        return c;
    }
    // The path may have been replaced since it was looked at.
    if (opened->info.type != fs::FileType::Regular) {
        c.OriginalBytes = 0;
        finish(c, kTranscriptUnsupported,
               opened->info.type == fs::FileType::Directory ? "transcript_path was a directory"
                                                            : "transcript_path was not a regular file");
        return c;
    }

    const bool cursorInUse = !isBlank(lastEventID) && trimSpace(previousTranscriptPath) == trimSpace(c.Path);
    CursorRead read(c, *opened, lastEventID, cursorInUse, options);
    if (!read.run()) return c;
    const bool cursorMissing = !read.cursorFound();
    if (cursorMissing) {
        if (!read.takeEventsBeforeCursor()) return c;
        if (c.OmittedEventCount > 0) {
            c.NoReadReason = "previous debug transcript cursor was not found before the configured event render limit";
        }
    }
    bool oversized = false;
    for (const TranscriptEvent& e : c.Events) {
        c.EventCounts[e.Type] += 1;
        if (e.Oversized) oversized = true;
    }

    if (cursorMissing) {
        c.Status = std::string(kTranscriptCursorMissing);
    } else if (oversized) {
        c.Status = std::string(kTranscriptExtractedWithOversized);
    } else if (c.OmittedEventCount > 0) {
        c.Status = std::string(kTranscriptEventLimitReached);
    } else {
        c.Status = std::string(kTranscriptExtracted);
    }
    if (c.Events.empty() && c.NoReadReason.empty()) {
        c.Status = std::string(cursorInUse && !cursorMissing ? kTranscriptNoNewEvents : kTranscriptEmpty);
    }
    return c;
}

void updateDebugTranscriptCursor(State& st, const TranscriptCapture& capture) {
    if (isBlank(capture.Path) || capture.Events.empty()) return;
    const TranscriptEvent& last = capture.Events.back();
    if (isBlank(last.ID)) return;
    st.DebugTranscriptPath = capture.Path;
    st.DebugTranscriptLastEventID = last.ID;
}

}  // namespace tarnwell
