/*
 * Writes synthetic JSON-lines transcripts for benchmarks, one event object per line with type,
 * data, id, timestamp and a parentId linking it to the event before. `generate` opens the file,
 * emits a session start, writes an optional filler block, then calls a turn writer until the byte
 * count reaches the target. `Writer::emit` is the single path every event takes: it updates the
 * shared `GeneratedTranscript` counters and the deque of recent kept ids, and the cursor and last
 * kept id are read from that deque after the file is closed. All randomness comes from one
 * xorshift `Rng` seeded by the caller, so the same seed and arguments produce the same file.
 */
#include "transcript_generator.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>
#include <vector>

#include "json/writer.h"

namespace tarnwell::bench {

namespace {

// Xorshift generator; a zero state would stay zero forever, which is why `generate` seeds it with
// `seed | 1`.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Plain modulo, so n must be nonzero; the kWords and kFiles call sites pass their element
    // counts, which keeps indexes in range.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    // Inclusive on both ends: between(2, 6) is 2 + below(5), giving 2 to 6.
    std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + below(hi - lo + 1); }
};

// Word pool for prose; the first 28 entries are ASCII and the rest carry multibyte UTF-8 so that
// quoted output exercises non-ASCII text.
constexpr std::string_view kWords[] = {
    "the",     "file",      "function", "returns", "value",   "error",   "when",     "state",  "session",
    "read",    "transcript", "cursor",  "line",    "buffer",  "parse",   "event",    "tool",   "result",
    "update",  "config",    "check",    "test",    "build",   "module",  "interface", "record", "field",
    "path",    "naïve",     "größe",    "日本語",  "données", "→",       "ok",       "if",     "for",
};

constexpr std::string_view kFiles[] = {
    "src/store/state.cpp", "src/runtime/dispatcher.cpp", "include/app/config.h", "tests/unit/parser_test.cpp",
    "docs/guide.md",       "scripts/build.sh",          "src/net/http_client.cpp", "package.json",
};

// Returns at least `chars` bytes, overshooting by at most one word and its separator, which the 16
// extra reserved bytes are meant to cover. About one separator in twenty ends a sentence with a
// line feed, which JSON must escape.
std::string words(Rng& r, std::size_t chars) {
    std::string out;
    out.reserve(chars + 16);
    while (out.size() < chars) {
        out.append(kWords[r.below(std::size(kWords))]);
        std::uint64_t p = r.below(20);
        out.append(p == 0 ? ".\n" : p == 1 ? ", " : " ");
    }
    return out;
}

// Source-like text: indentation, quotes, backslashes, braces and line feeds.
std::string code(Rng& r, std::size_t chars) {
    std::string out;
    out.reserve(chars + 64);
    while (out.size() < chars) {
        // Indentation of 0, 4 or 8 spaces.
        out.append(r.below(3) * 4, ' ');
        switch (r.below(5)) {
            case 0: out.append("if (value == \"" + std::string(kWords[r.below(8)]) + "\") {\n"); break;
            // The doubled backslashes in the literal put a real backslash before `n` in the
            // output, so quoting it later yields an escaped backslash.
            case 1: out.append("return parse(buffer, \"\\n\", 0x" + std::to_string(r.below(65536)) + ");\n"); break;
            // Nested prose can itself contain line feeds, so one comment line may span several
            // lines.
            case 2: out.append("// " + words(r, 40) + "\n"); break;
            case 3: out.append("}\n"); break;
            // Puts escaped quotes, doubled backslashes and a tab on one line, all of which JSON
            // escapes.
            default: out.append("auto x = path + \"\\\\tmp\\\\\" + name;\t// tab\n"); break;
        }
    }
    return out;
}

// Prose of ASCII words: nothing in it that JSON escapes.
std::string plainWords(Rng& r, std::size_t chars) {
    // Index 28 is the first non-ASCII entry of kWords, so below(28) picks only ASCII words.
    constexpr std::size_t kAsciiWords = 28;  // the words before the first one that is not ASCII
    std::string out;
    out.reserve(chars + 16);
    while (out.size() < chars) {
        out.append(kWords[r.below(kAsciiWords)]);
        std::uint64_t p = r.below(20);
        // Unlike `words`, a sentence ends with a space rather than a line feed, which keeps the
        // text free of characters JSON escapes.
        out.append(p == 0 ? ". " : p == 1 ? ", " : " ");
    }
    return out;
}

std::string id(Rng& r) {
    char buf[48];
    // Layout of 8-4-4-12 zero-padded hex digits; each range fits its width, so the 36 characters
    // plus the terminator stay within the 48-byte buffer.
    std::snprintf(buf, sizeof buf, "%08llx-%04llx-%04llx-%012llx", static_cast<unsigned long long>(r.below(1ull << 32)),
                  static_cast<unsigned long long>(r.below(65536)), static_cast<unsigned long long>(r.below(65536)),
                  static_cast<unsigned long long>(r.below(1ull << 48)));
    return buf;
}

// Per-file writing state shared across every emit: the output file, generator, result counters and
// deque live in `generate`. `keep` is the number of kept events the cursor must trail the end by.
struct Writer {
    std::FILE* f;
    Rng& r;
    GeneratedTranscript& g;
    std::deque<std::string>& recent;
    std::uint64_t keep;
    // Reused for every line so its capacity grows once rather than on each event.
    std::string line;
    // Id of the previous event; empty only before the first emit, which then writes a null
    // parentId.
    std::string parent;
    // Advanced by one second per event; the timestamp fields below are cut from it.
    std::uint64_t clock = 1760000000;

    // Appends a quoted key-value pair to `line`; keys are fixed literals and are not escaped.
    void field(std::string_view key, std::string_view value) {
        line.push_back('"');
        line.append(key);
        line.append("\":");
        json::appendQuoted(line, value);
    }
    // Emits {"type":...,"data":{...},"id":...,"timestamp":...,"parentId":...}.
    void emit(std::string_view type, const std::string& data, bool kept) {
        // Drawn before the line is built so that it can both fill the id field and become the next
        // event's parent.
        std::string eid = id(r);
        line.clear();
        line.push_back('{');
        field("type", type);
        line.append(",\"data\":");
        line.append(data);
        line.push_back(',');
        field("id", eid);
        line.push_back(',');
        char ts[40];
        ++clock;
        // Day is 1 + (clock / 86400) % 28, so it stays between 1 and 28; hours, minutes and
        // seconds come from the remaining clock divisions, and milliseconds are random.
        std::snprintf(ts, sizeof ts, "2025-10-%02lluT%02llu:%02llu:%02llu.%03lluZ",
                      static_cast<unsigned long long>(1 + (clock / 86400) % 28),
                      static_cast<unsigned long long>((clock / 3600) % 24),
                      static_cast<unsigned long long>((clock / 60) % 60), static_cast<unsigned long long>(clock % 60),
                      static_cast<unsigned long long>(r.below(1000)));
        field("timestamp", ts);
        line.append(",\"parentId\":");
        if (parent.empty()) {
            line.append("null");
        } else {
            json::appendQuoted(line, parent);
        }
        line.append("}\n");
        std::fwrite(line.data(), 1, line.size(), f);
        g.bytes += line.size();
        g.lines += 1;
        // Every event, kept or not, becomes the parent of the next; filler written between events
        // does not change this.
        parent = eid;
        if (kept) {
            g.keptEvents += 1;
            recent.push_back(eid);
            // The deque holds at most keep + 1 ids. With keep = 2 and kept events A, B, C, D it
            // holds B, C, D, so its front has exactly two kept events after it.
            if (recent.size() > keep + 1) recent.pop_front();
        }
    }
};

// Values are raw JSON inserted unchanged: strings must already be quoted through `str`, while
// numbers, booleans, arrays and nested objects pass through as written.
std::string obj(std::initializer_list<std::pair<std::string_view, std::string>> members) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, raw] : members) {
        if (!first) out.push_back(',');
        first = false;
        out.push_back('"');
        out.append(k);
        out.append("\":");
        out.append(raw);
    }
    out.push_back('}');
    return out;
}

std::string str(std::string_view s) {
    std::string out;
    json::appendQuoted(out, s);
    return out;
}

// Writes the filler in pieces of about 1 MiB, each a whole number of units.
void writeFiller(Writer& w, const Filler& filler) {
    // With zero bytes nothing is written, not even the line feed, which matches `Filler::lines`
    // returning 0.
    if (filler.bytes == 0) return;
    std::string piece;
    while (piece.size() < std::min<std::uint64_t>(filler.bytes, std::uint64_t{1} << 20)) piece += filler.unit;
    // Writes bytes - 1 bytes and reserves the last for the line feed; the final chunk may cut a
    // unit short. Example: unit "ab\n", bytes 8 builds a 9-byte piece, writes 7 bytes "ab\nab\na",
    // then the feed, giving the 3 lines that `lines()` reports.
    for (std::uint64_t left = filler.bytes - 1; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        std::fwrite(piece.data(), 1, n, w.f);
        left -= n;
    }
    std::fputc('\n', w.f);
    // Counts the filler as written rather than asking the file, so the byte total stays in step
    // with what `generate` compares against its target.
    w.g.bytes += filler.bytes;
    w.g.lines += filler.lines();
}

// A session start, the filler, then turns written by `writeTurn` until the
// file holds at least targetBytes; the cursor sits `eventsAfterCursor` kept
// events before the end.
template <typename Turn>
GeneratedTranscript generate(const std::string& path, std::uint64_t targetBytes, std::uint64_t eventsAfterCursor,
                             std::uint64_t seed, Turn&& writeTurn, const Filler& filler = {}) {
    GeneratedTranscript g;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // If the file cannot be opened, the result has zero counts and empty ids.
    if (f == nullptr) return g;
    Rng r{seed | 1};
    std::deque<std::string> recent;
    // The last two braces leave `line` and `parent` empty, and `clock` takes its default.
    Writer w{f, r, g, recent, eventsAfterCursor, {}, {}};

    w.emit("session.start",
           obj({{"sessionId", str(id(r))},
                {"version", "1"},
                {"producer", str("copilot-agent")},
                {"copilotVersion", str("0.32.4")},
                {"vscodeVersion", str("1.105.1")},
                {"startTime", str("2025-10-01T09:00:00.000Z")}}),
           true);
    // Written after the session start and before any turn, so the first turn's parentId still
    // names the session start.
    writeFiller(w, filler);
    std::uint64_t turn = 0;
    // A whole turn is written before the check, so the file can overshoot the target by up to one
    // turn. A target of zero still yields the session start line.
    while (g.bytes < targetBytes) {
        ++turn;
        writeTurn(w, r, turn);
    }
    std::fclose(f);
    // If fewer than keep + 1 kept events were written, the front is the oldest kept event, so the
    // cursor then trails the end by fewer events than asked.
    if (!recent.empty()) {
        g.cursorID = recent.front();
        g.lastKeptID = recent.back();
    }
    return g;
}

}  // namespace

GeneratedTranscript generateTranscript(const std::string& path, std::uint64_t targetBytes,
                                       std::uint64_t eventsAfterCursor, std::uint64_t seed) {
    // Typical turn: a user message with one file attachment, a turn start, 2 to 6 rounds in which
    // an assistant message requests 1 or 2 tools and each request gets a start and a completion,
    // then a final message and a turn end.
    return generate(path, targetBytes, eventsAfterCursor, seed, [](Writer& w, Rng& r, std::uint64_t turn) {
        std::string attachment = obj({{"type", str("file")},
                                      {"path", str(std::string("/ws/").append(kFiles[r.below(8)]))},
                                      {"name", str("context")}});
        std::string attachments = "[";
        attachments.append(attachment).push_back(']');
        w.emit("user.message", obj({{"content", str(words(r, r.between(80, 900)))}, {"attachments", attachments}}),
               true);
        std::string turnID = std::to_string(turn);
        w.emit("assistant.turn_start", obj({{"turnId", str(turnID)}}), true);
        const std::uint64_t rounds = r.between(2, 6);
        for (std::uint64_t round = 0; round < rounds; ++round) {
            const std::uint64_t calls = r.between(1, 2);
            // Kept so that the start and completion events of this round reuse each call's id and
            // arguments.
            std::vector<std::pair<std::string, std::string>> requests;  // call id, arguments
            std::string reqs = "[";
            for (std::uint64_t c = 0; c < calls; ++c) {
                std::string callID = "call_";
                callID.append(id(r));
                std::string file = "/ws/" + std::string(kFiles[r.below(8)]);
                std::string args = r.below(3) == 0
                                       ? obj({{"command", str("make test 2>&1 | tail -n 40")},
                                              {"explanation", str(words(r, 60))}})
                                       : obj({{"filePath", str(file)},
                                              {"startLine", std::to_string(r.between(1, 400))},
                                              {"endLine", std::to_string(r.between(400, 900))}});
                if (c) reqs.push_back(',');
                reqs += obj({{"toolCallId", str(callID)},
                             {"name", str(r.below(3) == 0 ? "run_in_terminal" : "read_file")},
                             {"arguments", args},
                             {"type", str("function")}});
                requests.emplace_back(callID, args);
            }
            reqs.push_back(']');
            w.emit("assistant.message",
                   obj({{"messageId", str(id(r))},
                        {"content", str(r.below(2) ? words(r, r.between(20, 300)) : "")},
                        {"toolRequests", reqs},
                        {"reasoningText", str(words(r, r.between(200, 1500)))}}),
                   true);
            for (const auto& [callID, args] : requests) {
                w.emit("tool.execution_start",
                       obj({{"toolCallId", str(callID)}, {"toolName", str("read_file")}, {"arguments", args}}), true);
                if (r.below(4) == 0) {
                    // Roughly one tool call in four gets a usage event, emitted as not kept: it
                    // takes a place in the parent chain but never in the deque or keptEvents.
                    w.emit("assistant.usage",
                           obj({{"inputTokens", std::to_string(r.below(90000))},
                                {"outputTokens", std::to_string(r.below(4000))},
                                {"model", str("gpt-5")}}),
                           false);
                }
                // Results are source-like text of 300 to 6000 characters, heavy in escapes.
                std::string result = obj({{"content", str(code(r, r.between(300, 6000)))},
                                          {"detailedContent", str(code(r, r.between(100, 800)))}});
                w.emit("tool.execution_complete",
                       obj({{"toolCallId", str(callID)}, {"success", r.below(10) ? "true" : "false"}, {"result", result}}),
                       true);
            }
        }
        w.emit("assistant.message",
               obj({{"messageId", str(id(r))},
                    {"content", str(words(r, r.between(200, 2000)))},
                    {"reasoningText", str(words(r, r.between(100, 800)))}}),
               true);
        w.emit("assistant.turn_end", obj({{"turnId", str(turnID)}}), true);
    });
}

namespace {

// A turn of small lines of plain text.
void writePlainTurn(Writer& w, Rng& r, std::uint64_t turn) {
    w.emit("user.message", obj({{"content", str(plainWords(r, r.between(1000, 3300)))}}), true);
    std::string turnID = std::to_string(turn);
    w.emit("assistant.turn_start", obj({{"turnId", str(turnID)}}), true);
    const std::uint64_t rounds = r.between(1, 4);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        std::string callID = "call_";
        callID.append(id(r));
        const std::string args = obj({{"filePath", str("/ws/" + std::string(kFiles[r.below(8)]))},
                                      {"startLine", std::to_string(r.between(1, 400))},
                                      {"endLine", std::to_string(r.between(400, 900))}});
        std::string reqs = "[";
        reqs.append(obj({{"toolCallId", str(callID)},
                         {"name", str("read_file")},
                         {"arguments", args},
                         {"type", str("function")}}));
        reqs.push_back(']');
        w.emit("assistant.message",
               obj({{"messageId", str(id(r))},
                    {"content", str(plainWords(r, r.between(300, 1200)))},
                    {"toolRequests", reqs},
                    {"reasoningText", str(plainWords(r, r.between(700, 2400)))}}),
               true);
        w.emit("tool.execution_start",
               obj({{"toolCallId", str(callID)}, {"toolName", str("read_file")}, {"arguments", args}}), true);
        w.emit("tool.execution_complete",
               obj({{"toolCallId", str(callID)},
                    {"success", "true"},
                    {"result", obj({{"content", str(plainWords(r, r.between(1500, 4200)))}})}}),
               true);
    }
    w.emit("assistant.message",
           obj({{"messageId", str(id(r))}, {"content", str(plainWords(r, r.between(1200, 3600)))}}), true);
    w.emit("assistant.turn_end", obj({{"turnId", str(turnID)}}), true);
}

}  // namespace

GeneratedTranscript generatePlainTranscript(const std::string& path, std::uint64_t targetBytes,
                                            std::uint64_t eventsAfterCursor, std::uint64_t seed) {
    return generate(path, targetBytes, eventsAfterCursor, seed, writePlainTurn);
}

GeneratedTranscript generatePlainTranscriptAfter(const std::string& path, const Filler& filler,
                                                 std::uint64_t linesBytes, std::uint64_t eventsAfterCursor,
                                                 std::uint64_t seed) {
    // The target includes the session start line as well as the filler, so the turns written after
    // the filler amount to at least linesBytes less the size of that first line.
    return generate(path, filler.bytes + linesBytes, eventsAfterCursor, seed, writePlainTurn, filler);
}

}  // namespace tarnwell::bench
