#include "evidence/transcript_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// An event of a kept type for which the list it belongs to has no room.
void countOmitted(TranscriptCapture& c, bool afterCursor) {
    c.OmittedEventCount += 1;
    if (afterCursor && c.NoReadReason.empty()) c.NoReadReason = "transcript exceeded configured event render limit";
}

// The events met before the cursor, kept in case the cursor never comes.
// Usually it does, so a decoded line is held only as the place of its text
// in the file, and is read and decoded again when the events are asked for;
// the events of lines over the limit are built at once from what was kept.
struct PreCursorEvents {
    struct Entry {
        std::int64_t offset = 0;
        std::size_t length = 0;
        std::optional<std::size_t> built;  // the index in `built` for an event already built
    };
    std::vector<Entry> entries;
    std::vector<TranscriptEvent> built;

    std::size_t size() const { return entries.size(); }

    void addLine(std::int64_t offset, std::size_t length) { entries.push_back({offset, length, std::nullopt}); }

    void addBuilt(TranscriptEvent event) {
        entries.push_back({0, 0, built.size()});
        built.push_back(std::move(event));
    }

    // The events in file order. A line read again decoded once already, so
    // it decodes again, unless the file changed under it; its runtime
    // details were taken when it was first read.
    std::vector<TranscriptEvent> takeEvents(fs::ReadableFile& file, simdjson::dom::parser& parser) {
        std::vector<TranscriptEvent> out;
        out.reserve(entries.size());
        TranscriptCapture scratch;
        std::string text;
        for (const Entry& e : entries) {
            if (e.built) {
                out.push_back(std::move(built[*e.built]));
                continue;
            }
            text.resize(e.length);
            text.reserve(e.length + kTranscriptLinePadding);
            auto n = fs::readAt(file, static_cast<std::uint64_t>(e.offset), text.data(), e.length);
            if (!n || *n != e.length) continue;
            if (auto event = parseDebugTranscriptEvent(parser, text, scratch, true)) out.push_back(std::move(*event));
        }
        return out;
    }
};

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

// The first place in the text where a line before the cursor may matter:
// the cursor's id, "session.start", or a \u escape that may spell part of
// either. A plain id holds no backslash, so a match starting with one is a
// \u.
std::size_t findWhatMayMatterBeforeCursor(std::string_view text, std::string_view lastEventID) {
    for (std::size_t from = 0;;) {
        const std::size_t at = findAnyText(text.substr(from), {lastEventID, "session.start", "\\u"});
        if (at == std::string_view::npos) return at;
        from += at;
        if (text[from] != '\\' || escapeMayHide(text.substr(from), lastEventID)) return from;
        from += 1;  // the id may start with the u
    }
}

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
// left to readDebugTranscriptLine.
struct PassedLines {
    std::size_t lines = 0;
    std::int64_t bytes = 0;
};
PassedLines passLinesBeforeCursor(TranscriptLineReader& r, std::string_view lastEventID) {
    const std::string_view rest(r.buffer.get() + r.begin, r.end - r.begin);
    const std::size_t matters = findWhatMayMatterBeforeCursor(rest, lastEventID);
    const std::size_t lastFeed = rest.substr(0, matters).rfind('\n');
    if (lastFeed == std::string_view::npos) return {};
    const std::string_view passed = rest.substr(0, lastFeed + 1);
    r.begin += passed.size();
    r.position += static_cast<std::int64_t>(passed.size());
    return {countLineFeeds(passed), static_cast<std::int64_t>(passed.size())};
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
    auto n = r.positional ? fs::readAt(r.file, static_cast<std::uint64_t>(r.readOffset), r.buffer.get(),
                                       kTranscriptReadBuffer)
                          : fs::readSome(r.file, r.buffer.get(), kTranscriptReadBuffer);
    TW_TRY(n);
    r.readOffset += static_cast<std::int64_t>(*n);
    r.begin = 0;
    r.end = *n;
    if (*n == 0) r.atEnd = true;
    return *n != 0;
}

// A line that runs past the buffer. Its end is looked for first, the bytes
// going through the buffer (and, with a cursor id, searched for what may
// matter); only then are its kept bytes read, straight into room of their
// size. From here on the reader reads at offsets.
Result<std::optional<TranscriptLine>> readLongLine(TranscriptLineReader& r, std::size_t limit,
                                                   std::string_view passUnlessMatters) {
    TranscriptLine line;
    line.Offset = r.position;
    bool mayMatter = passUnlessMatters.empty();
    // The last bytes searched, searched again with the next ones: what may
    // matter can straddle two reads. An escape cut at the end of the bytes
    // searched reads as one that may matter.
    const std::size_t overlap = std::max(passUnlessMatters.size(), std::string_view("session.start").size());
    std::string searched;
    // The offset of the byte after the buffer's, read next.
    std::int64_t next = r.position + static_cast<std::int64_t>(r.end - r.begin);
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
            mayMatter = findWhatMayMatterBeforeCursor(withoutLineEnd(searched), passUnlessMatters) !=
                        std::string_view::npos;
        }
        if (feed != std::string_view::npos) break;
        auto n = fs::readAt(r.file, static_cast<std::uint64_t>(next), r.buffer.get(), kTranscriptReadBuffer);
        TW_TRY(n);
        r.begin = 0;
        r.end = *n;
        if (*n == 0) {
            r.atEnd = true;
            break;
        }
        next += static_cast<std::int64_t>(*n);
    }
    r.positional = true;
    r.readOffset = next;
    r.position += line.ObservedBytes;
    line.Oversized = line.ObservedBytes > static_cast<std::int64_t>(limit);
    if (line.Oversized ? !r.keepOversized : !mayMatter) return std::optional<TranscriptLine>{line};

    const std::size_t keep = std::min(static_cast<std::size_t>(line.ObservedBytes), limit);
    if (r.spill.capacity() < keep + kTranscriptLinePadding) {
        std::string().swap(r.spill);  // the old room goes before the new is taken
        r.spill.reserve(keep + kTranscriptLinePadding);
    }
    r.spill.resize_and_overwrite(keep, [](char*, std::size_t size) { return size; });
    auto n = fs::readAt(r.file, static_cast<std::uint64_t>(line.Offset), r.spill.data(), keep);
    TW_TRY(n);
    r.spill.resize(*n);  // the file shrank since: what is left of the line
    line.Kept = withoutLineEnd(r.spill);
    return std::optional<TranscriptLine>{line};
}

}  // namespace

Result<std::optional<TranscriptLine>> readDebugTranscriptLine(TranscriptLineReader& r, std::int64_t lineLimit,
                                                              std::string_view passUnlessMatters) {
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

bool cursorIDIsPlain(std::string_view lastEventID) {
    if (lastEventID.empty() || lastEventID.find("\xEF\xBF\xBD") != std::string_view::npos) return false;
    for (const char ch : lastEventID) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == '"' || c == '\\' || c == '/') return false;
    }
    return true;
}

bool mayMatterBeforeCursor(std::string_view text, std::string_view lastEventID) {
    return findWhatMayMatterBeforeCursor(text, lastEventID) != std::string_view::npos;
}

TranscriptCapture readDebugTranscriptCaptureWithLineLimit(const HookEvent& event, std::string_view cwd,
                                                               std::string_view previousTranscriptPath,
                                                               std::string_view lastEventID,
                                                               std::int64_t lineLimit) {
    return readDebugTranscriptCaptureWithShortcut(event, cwd, previousTranscriptPath, lastEventID, lineLimit, true);
}

TranscriptCapture readDebugTranscriptCaptureWithShortcut(const HookEvent& event, std::string_view cwd,
                                                              std::string_view previousTranscriptPath,
                                                              std::string_view lastEventID, std::int64_t lineLimit,
                                                              bool skipLinesBeforeCursor) {
    TranscriptCapture c;
    c.Path = nonBlank(event.TranscriptPath);
    c.ReadAt = utcNowISO();
    c.MaxBytes = lineLimit;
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
    bool cursorFound = !cursorInUse;
    PreCursorEvents beforeCursor;
    const std::size_t maxEvents = kTranscriptEventLimit;

    simdjson::dom::parser parser;  // one parser, reused for every line
    TranscriptLineReader reader{*opened};
    // The lines before the cursor are all decoded only when the cursor never
    // comes (their events are then the ones kept) or more of them than the
    // event limit precede it (the events beyond the limit are counted).
    // Otherwise only what may be the cursor line or set runtime details is
    // decoded; the read starts over, decoding every line, when it turns out
    // otherwise.
    const bool skipping = cursorInUse && skipLinesBeforeCursor && cursorIDIsPlain(lastEventID);
    bool skipped = false;
    std::size_t linesBeforeCursor = 0;
    auto decodingEveryLine = [&] {
        return readDebugTranscriptCaptureWithShortcut(event, cwd, previousTranscriptPath, lastEventID, lineLimit,
                                                      false);
    };
    // No whole line of the buffer can be over a limit of at least its size.
    const bool passWholeLines = skipping && lineLimit >= static_cast<std::int64_t>(kTranscriptReadBuffer);
    for (;;) {
        if (passWholeLines && !cursorFound) {
            const PassedLines passed = passLinesBeforeCursor(reader, lastEventID);
            c.CapturedBytes += passed.bytes;
            linesBeforeCursor += passed.lines;
            if (linesBeforeCursor > maxEvents) return decodingEveryLine();
            if (passed.lines > 0) skipped = true;
        }
        // A long line before the cursor is held only when it may matter.
        auto next = readDebugTranscriptLine(reader, lineLimit, skipping && !cursorFound ? lastEventID : "");
        if (!next) {
            finish(c, kTranscriptUnreadable, next.error().message);
            return c;
        }
        if (!*next) break;
        const TranscriptLine& line = **next;
        c.CapturedBytes += line.ObservedBytes;
        if (skipping && !cursorFound) {
            if (++linesBeforeCursor > maxEvents) return decodingEveryLine();
            if (!line.Oversized && !mayMatterBeforeCursor(line.Kept, lastEventID)) {
                skipped = true;
                continue;
            }
        }

        if (line.Oversized) {
            std::optional<TranscriptEvent> ev =
                buildOversizedDebugTranscriptEvent(line.Kept, line.ObservedBytes, lineLimit);
            if (!ev) continue;
            if (!cursorFound && ev->ID == lastEventID) {
                cursorFound = true;
                beforeCursor = {};
            } else if (cursorFound ? c.Events.size() >= maxEvents : beforeCursor.size() >= maxEvents) {
                countOmitted(c, cursorFound);
            } else if (cursorFound) {
                c.Events.push_back(std::move(*ev));
            } else {
                beforeCursor.addBuilt(std::move(*ev));
            }
            continue;
        }

        // A line decoded in full; records are built only for an event that is
        // kept.
        std::optional<TranscriptLineView> view = decodeDebugTranscriptLine(parser, line.Kept, true);
        if (!view) continue;
        if (!cursorFound && view->ID == lastEventID) {
            cursorFound = true;
            noteDebugTranscriptRuntime(*view, c);
            beforeCursor = {};  // not needed any more
        } else if (cursorFound) {
            if (c.Events.size() < maxEvents) {
                c.Events.push_back(buildDebugTranscriptEvent(*view, c));
            } else {
                noteDebugTranscriptRuntime(*view, c);
                countOmitted(c, true);
            }
        } else if (beforeCursor.size() < maxEvents) {
            noteDebugTranscriptRuntime(*view, c);
            const std::string_view text = trimSpace(line.Kept);
            beforeCursor.addLine(line.Offset + (text.data() - line.Kept.data()), text.size());
        } else {
            noteDebugTranscriptRuntime(*view, c);
            countOmitted(c, false);
        }
    }

    const bool cursorMissing = cursorInUse && !cursorFound;
    if (cursorMissing && skipped) return decodingEveryLine();
    if (cursorMissing) {
        c.Events = beforeCursor.takeEvents(*opened, parser);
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
        c.Status = std::string(cursorInUse && cursorFound ? kTranscriptNoNewEvents : kTranscriptEmpty);
    }
    return c;
}

TranscriptCapture readDebugTranscriptCapture(const HookEvent& event, std::string_view cwd,
                                                  std::string_view previousTranscriptPath,
                                                  std::string_view lastEventID) {
    return readDebugTranscriptCaptureWithLineLimit(event, cwd, previousTranscriptPath, lastEventID,
                                                   kTranscriptLineLimit);
}

void updateDebugTranscriptCursor(State& st, const TranscriptCapture& capture) {
    if (isBlank(capture.Path) || capture.Events.empty()) return;
    const TranscriptEvent& last = capture.Events.back();
    if (isBlank(last.ID)) return;
    st.DebugTranscriptPath = capture.Path;
    st.DebugTranscriptLastEventID = last.ID;
}

}  // namespace tarnwell
