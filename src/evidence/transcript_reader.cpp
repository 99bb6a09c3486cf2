#include "evidence/transcript_reader.h"

#include <cstring>

#include "base/clock.h"
#include "base/text.h"
#include "evidence/hook_values.h"
#include "model/state.h"
#include "store/paths.h"

namespace tarnwell {

namespace {

std::string_view withoutLineEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

void finish(debugTranscriptCapture& c, std::string_view status, std::string reason = {}) {
    c.Status = std::string(status);
    c.NoReadReason = std::move(reason);
}

// An event of a kept type for which the list it belongs to has no room.
void countOmitted(debugTranscriptCapture& c, bool afterCursor) {
    c.OmittedEventCount += 1;
    if (afterCursor && c.NoReadReason.empty()) c.NoReadReason = "transcript exceeded configured event render limit";
}

// The events met before the cursor, kept in case the cursor never comes.
// Usually it does, so their records are built only when they are asked for:
// until then a decoded line is held as its text, a copy in place of an
// allocation per field. The held text is capped, and past the cap (or for a
// long line) the records are built at once, so memory stays bounded.
struct preCursorEvents {
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMaxChunks = 16;
    static constexpr std::size_t kNotBuilt = static_cast<std::size_t>(-1);

    struct entry {
        std::string_view text;
        std::size_t built = kNotBuilt;
    };
    std::vector<entry> entries;
    std::vector<debugTranscriptEvent> built;
    std::vector<std::string> chunks;  // never grown past their reserve, so the views stay valid

    std::size_t size() const { return entries.size(); }

    bool addRaw(std::string_view text) {
        if (text.size() > kChunkBytes) return false;
        if (chunks.empty() || chunks.back().capacity() - chunks.back().size() < text.size()) {
            if (chunks.size() >= kMaxChunks) return false;
            chunks.emplace_back().reserve(kChunkBytes);
        }
        std::string& chunk = chunks.back();
        const std::size_t at = chunk.size();
        chunk.append(text);
        entries.push_back({std::string_view(chunk.data() + at, text.size())});
        return true;
    }

    void addBuilt(debugTranscriptEvent event) {
        entries.push_back({{}, built.size()});
        built.push_back(std::move(event));
    }

    // The events in file order. A held line decoded once already, so it
    // decodes again; its runtime details were taken when it was read.
    std::vector<debugTranscriptEvent> takeEvents(simdjson::dom::parser& parser) {
        std::vector<debugTranscriptEvent> out;
        out.reserve(entries.size());
        debugTranscriptCapture scratch;
        for (const entry& e : entries) {
            if (e.built != kNotBuilt) {
                out.push_back(std::move(built[e.built]));
            } else if (auto event = parseDebugTranscriptEvent(parser, e.text, scratch)) {
                out.push_back(std::move(*event));
            }
        }
        return out;
    }
};

}  // namespace

resolvedTranscriptPath resolveTranscriptPath(std::string_view transcriptPath, std::string_view cwd) {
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

Result<std::optional<transcriptLine>> readDebugTranscriptLine(transcriptLineReader& r, std::int64_t lineLimit) {
    const std::size_t limit = lineLimit < 0 ? 0 : static_cast<std::size_t>(lineLimit);
    transcriptLine line;
    std::size_t kept = 0;
    bool spilled = false;  // kept bytes live in r.spill rather than the buffer
    r.spill.clear();
    for (;;) {
        if (r.begin == r.end) {
            if (r.atEnd) break;
            auto n = fs::readSome(r.file, r.buffer.data(), kTranscriptReadBuffer);
            TW_TRY(n);
            if (*n == 0) {
                r.atEnd = true;
                break;
            }
            r.begin = 0;
            r.end = *n;
        }
        const char* start = r.buffer.data() + r.begin;
        const std::size_t avail = r.end - r.begin;
        const void* nl = std::memchr(start, '\n', avail);
        const std::size_t piece = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : avail;
        line.ObservedBytes += static_cast<std::int64_t>(piece);
        const std::size_t take = std::min(piece, limit - kept);
        if (nl && !spilled && line.ObservedBytes == static_cast<std::int64_t>(piece)) {
            // The whole line lies in the buffer: no copy.
            line.Kept = std::string_view(start, take);
        } else {
            spilled = true;
            r.spill.append(start, take);
        }
        kept += take;
        r.begin += piece;
        if (nl) break;
    }
    if (line.ObservedBytes == 0) return std::optional<transcriptLine>{};
    if (spilled) {
        r.spill.reserve(r.spill.size() + simdjson::SIMDJSON_PADDING);
        line.Kept = r.spill;
    }
    line.Kept = withoutLineEnd(line.Kept);
    line.Oversized = line.ObservedBytes > static_cast<std::int64_t>(limit);
    return std::optional<transcriptLine>{line};
}

debugTranscriptCapture readDebugTranscriptCaptureWithLineLimit(const hookEvent& event, std::string_view cwd,
                                                               std::string_view previousTranscriptPath,
                                                               std::string_view lastEventID,
                                                               std::int64_t lineLimit) {
    debugTranscriptCapture c;
    c.Path = hookString(event, "transcript_path");
    c.ReadAt = utcNowISO();
    c.MaxBytes = lineLimit;
    c.MaxEvents = static_cast<std::int64_t>(kTranscriptEventLimit);
    if (c.Path.empty()) {
        finish(c, kTranscriptMissing, "hook payload did not include transcript_path");
        return c;
    }

    resolvedTranscriptPath resolved = resolveTranscriptPath(c.Path, cwd);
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
    preCursorEvents beforeCursor;
    const std::size_t maxEvents = kTranscriptEventLimit;

    simdjson::dom::parser parser;  // one parser, reused for every line
    transcriptLineReader reader{*opened};
    for (;;) {
        auto next = readDebugTranscriptLine(reader, lineLimit);
        if (!next) {
            finish(c, kTranscriptUnreadable, next.error().message);
            return c;
        }
        if (!*next) break;
        const transcriptLine& line = **next;
        c.CapturedBytes += line.ObservedBytes;

        if (line.Oversized) {
            std::optional<debugTranscriptEvent> ev =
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

        // Every line is decoded in full; records are built only for an event
        // that is kept.
        std::optional<transcriptLineView> view = decodeDebugTranscriptLine(parser, line.Kept, true);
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
            if (!beforeCursor.addRaw(trimSpace(line.Kept))) {
                debugTranscriptCapture scratch;  // the runtime details are noted above, in file order
                beforeCursor.addBuilt(buildDebugTranscriptEvent(*view, scratch));
            }
        } else {
            noteDebugTranscriptRuntime(*view, c);
            countOmitted(c, false);
        }
    }

    const bool cursorMissing = cursorInUse && !cursorFound;
    if (cursorMissing) {
        c.Events = beforeCursor.takeEvents(parser);
        if (c.OmittedEventCount > 0) {
            c.NoReadReason = "previous debug transcript cursor was not found before the configured event render limit";
        }
    }
    bool oversized = false;
    for (const debugTranscriptEvent& e : c.Events) {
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

debugTranscriptCapture readDebugTranscriptCapture(const hookEvent& event, std::string_view cwd,
                                                  std::string_view previousTranscriptPath,
                                                  std::string_view lastEventID) {
    return readDebugTranscriptCaptureWithLineLimit(event, cwd, previousTranscriptPath, lastEventID,
                                                   kTranscriptLineLimit);
}

void updateDebugTranscriptCursor(state& st, const debugTranscriptCapture& capture) {
    if (isBlank(capture.Path) || capture.Events.empty()) return;
    const debugTranscriptEvent& last = capture.Events.back();
    if (isBlank(last.ID)) return;
    st.DebugTranscriptPath = capture.Path;
    st.DebugTranscriptLastEventID = last.ID;
}

}  // namespace tarnwell
