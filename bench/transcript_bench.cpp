// Times one "PostToolUse" event, run as a process, against transcripts of
// 16 to 256 MiB whose cursor sits near the end, next to simdjson's DOM
// parser alone parsing every line of the 64 MiB file, and reports the peak
// resident memory of each run, and what a 64 MiB line adds to it. A long
// session of small plain-text lines is timed with the debug log off and on,
// run for run beside a program that reads the file and parses every line
// (floor_transcript.cpp). Last, events whose cursor lies behind lines that
// are no events (one line of blanks over the line limit, or 64 MiB of empty
// lines, of lines of a carriage return, or of lines of spaces) are timed,
// with their peak memory, run for run beside the same program only reading
// the file through its 64 KiB buffer.
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "hook_event.h"
#include "json/writer.h"
#include "process_timing.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/root_turns.h"
#include "store/state_file.h"
#include "transcript_generator.h"

namespace {

using namespace tarnwell;
using bench::Clock;
using bench::median;
using bench::ms;
using bench::runEvent;
using bench::RunResult;

constexpr int kRuns = 9;
constexpr std::uint64_t kEventsAfterCursor = 20;
constexpr const char* kSession = "bench-session";

struct Scenario {
    std::string name;
    std::uint64_t bytes;
    bench::GeneratedTranscript transcript;
    std::string transcriptPath;
    std::string workspace;
    std::string eventFile;
};

std::string eventJson(const Scenario& s) {
    return bench::toolEventJson(
        "PostToolUse", kSession, s.workspace,
        {{"transcript_path", bench::text(s.transcriptPath)},
         {"tool_input", json::Value::makeObject({{"filePath", bench::text(s.workspace + "/src/store/state.cpp")}})},
         {"tool_response", bench::text("int main() { return 0; }\n")},
         {"model", bench::text("gpt-5")}});
}

// Puts the session's cursor back on the event near the end of the file.
bool resetState(const Scenario& s) {
    State st;
    st.SessionID = kSession;
    st.CWD = s.workspace;
    st.UserPromptIndex = 1;
    st.CurrentRootTurnID = rootTurnIDForPromptIndex(1);
    st.CurrentRootTurnHasPrompt = true;
    st.DebugTranscriptPath = s.transcriptPath;
    st.DebugTranscriptLastEventID = s.transcript.cursorID;
    std::string root = canonicalVeskariRootPath(s.workspace);
    if (!fs::makeDirectories(root)) return false;
    return static_cast<bool>(fs::writeFileAtomically(statePath(root, kSession), marshalState(st), 0644));
}

bool cursorLanded(const Scenario& s) {
    std::string root = canonicalVeskariRootPath(s.workspace);
    auto bytes = fs::readFile(statePath(root, kSession));
    if (!bytes) return false;
    auto st = parseState(*bytes);
    return st && st->DebugTranscriptLastEventID == s.transcript.lastKeptID && st->TurnEvidence &&
           (st->TurnEvidence->TranscriptStatus == "extracted" || st->TurnEvidence->TranscriptStatus == "event_limit_reached");
}

// simdjson's DOM parser alone: every line of the file, already in memory,
// through one reused parser; the milliseconds of one pass.
double domParseMillis(const std::string& path) {
    auto text = fs::readFile(path, std::uint64_t{1} << 30);
    if (!text) return 0;
    simdjson::dom::parser parser;
    auto start = Clock::now();
    std::string_view rest = *text;
    std::uint64_t failed = 0;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        auto doc = parser.parse(line.data(), line.size(), true);
        if (doc.error()) ++failed;
    }
    return failed == 0 ? ms(Clock::now() - start) : 0;
}

struct EventTiming {
    double millis = 0;
    long maxRssKiB = 0;
    bool ok = true;
    double domMillis = 0;  // when compared with the parse alone
};

// With `compare`, each run of the event is followed by a parse of the whole
// file (in a child of its own, so that its memory is not the event's), so
// that a slower stretch of the machine falls on both alike.
EventTiming timeEvent(const std::string& binary, const Scenario& s, bool compare) {
    EventTiming t;
    std::vector<double> times, domTimes;
    // One warm-up run brings the file into the page cache.
    for (int run = -1; run < kRuns; ++run) {
        if (!resetState(s)) t.ok = false;
        RunResult r = runEvent(binary, s.eventFile);
        t.ok = t.ok && r.ok && cursorLanded(s);
        if (run >= 0) times.push_back(r.millis);
        t.maxRssKiB = std::max(t.maxRssKiB, r.maxRssKiB);
        if (compare) {
            const double dom = bench::inChild(domParseMillis, s.transcriptPath);
            t.ok = t.ok && dom > 0;
            if (run >= 0) domTimes.push_back(dom);
        }
    }
    t.millis = median(times);
    if (!domTimes.empty()) t.domMillis = median(domTimes);
    return t;
}

// The scenario's transcript written by `generate`, given its path, and its
// workspace and event file made.
template <typename Generate>
Scenario prepareWith(const std::string& work, const std::string& name, std::uint64_t bytes, Generate&& generate) {
    Scenario s;
    s.name = name;
    s.bytes = bytes;
    s.workspace = work + "/ws-" + name;
    s.transcriptPath = work + "/transcript-" + name + ".jsonl";
    s.eventFile = work + "/event-" + name + ".json";
    // A workspace or event that cannot be made fails the runs themselves.
    (void)fs::makeDirectories(s.workspace);
    s.transcript = generate(s.transcriptPath);
    (void)fs::writeFileAtomically(s.eventFile, eventJson(s), 0644);
    bench::settleDisk();
    return s;
}

Scenario prepare(const std::string& work, const std::string& name, std::uint64_t bytes, bool plain = false) {
    return prepareWith(work, name, bytes, [&](const std::string& path) {
        return plain ? bench::generatePlainTranscript(path, bytes, kEventsAfterCursor, 0x91a10000 + bytes)
                     : bench::generateTranscript(path, bytes, kEventsAfterCursor, 0x5eed0000 + bytes);
    });
}

// The lines after a filler: a turn or two of small plain-text lines, the
// cursor a few events before the end.
constexpr std::uint64_t kLinesAfterFiller = 16 << 10;
constexpr std::uint64_t kEventsAfterFillerCursor = 3;

Scenario prepareAfterFiller(const std::string& work, const std::string& name, const bench::Filler& filler) {
    return prepareWith(work, name, filler.bytes, [&](const std::string& path) {
        return bench::generatePlainTranscriptAfter(path, filler, kLinesAfterFiller, kEventsAfterFillerCursor,
                                                   0xf1110000 + filler.bytes);
    });
}

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The peak memory a transcript's largest line costs, beyond the event's own:
// one assistant message of kLongLine bytes after the cursor, read first by
// the event that decodes it, then by one that finds it before its cursor
// and passes it over. Each peak is measured against the same event on the
// transcript without the line.
constexpr std::uint64_t kLongLine = std::uint64_t{64} << 20;

struct LongLinePeaks {
    long baseKiB = 0;
    long decodedKiB = 0;
    long passedKiB = 0;
    bool ok = true;
};

LongLinePeaks measureLongLine(const std::string& binary, const std::string& work) {
    LongLinePeaks p;
    Scenario s = prepare(work, "long-line", std::uint64_t{1} << 20);
    auto peakOf = [&](bool fromCursor) {
        long peak = 0;
        for (int run = 0; run < 3; ++run) {
            if (fromCursor && !resetState(s)) p.ok = false;
            RunResult r = runEvent(binary, s.eventFile);
            p.ok = p.ok && r.ok;
            peak = std::max(peak, r.maxRssKiB);
        }
        return peak;
    };
    p.baseKiB = peakOf(true);
    std::string lines = R"({"type":"assistant.message","id":"long-line","data":{"messageId":"m-long","content":")";
    lines.append(kLongLine - lines.size() - 4, 'x');
    lines.append("\"}}\n");
    lines.append(R"({"type":"assistant.message","id":"after-long","data":{"messageId":"m-after","content":"done"}})");
    lines.push_back('\n');
    std::FILE* f = std::fopen(s.transcriptPath.c_str(), "ab");
    p.ok = p.ok && f != nullptr && std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
    if (f != nullptr) p.ok = std::fclose(f) == 0 && p.ok;
    lines.clear();
    lines.shrink_to_fit();
    p.decodedKiB = peakOf(true);
    // The event after the one that read it: its cursor lies behind the line.
    p.passedKiB = peakOf(false);
    std::string root = canonicalVeskariRootPath(s.workspace);
    bool landed = false;
    if (auto bytes = fs::readFile(statePath(root, kSession))) {
        auto st = parseState(*bytes);
        landed = st && st->DebugTranscriptLastEventID == "after-long";
    }
    p.ok = p.ok && landed;
    std::remove(s.transcriptPath.c_str());
    return p;
}

// The same session's workspace with the debug log on.
bool debugOn(const Scenario& s) {
    const std::string root = canonicalVeskariRootPath(s.workspace);
    return fs::makeDirectories(root) &&
           fs::writeFileAtomically(root + "/settings.json", R"({"debug": true})" "\n", 0644);
}

struct FloorTiming {
    double eventMillis = 0;
    double floorMillis = 0;
    // The median of each round's own ratio: a slower stretch of the
    // machine falls on both runs of a round alike.
    double ratio = 0;
    double cpuRatio = 0;  // the same of the processor time
    long eventRssKiB = 0;  // the largest peak of the rounds
    long floorRssKiB = 0;
    bool ok = true;
};

constexpr int kManyLineRuns = 21;

// The floor program as it parses every line, and as it only reads.
std::vector<std::string> floorParsing(const Scenario& s) { return {s.transcriptPath}; }
std::vector<std::string> floorReading(const Scenario& s) { return {"--read", s.transcriptPath}; }

// The event and the floor, run for run, after a round that warms the page
// cache. The debug log's series runs apart from the other: the data it
// appends would be flushed by the other's saves.
FloorTiming timeAgainstFloor(const std::string& binary, const std::string& floor,
                             const std::vector<std::string>& floorArgs, const Scenario& s, int rounds) {
    FloorTiming t;
    std::vector<double> events, floors, ratios, cpuRatios;
    for (int run = -1; run < rounds; ++run) {
        if (!resetState(s)) t.ok = false;
        const RunResult r = runEvent(binary, s.eventFile);
        t.ok = t.ok && r.ok && cursorLanded(s);
        const RunResult f = runEvent(floor, s.eventFile, floorArgs);
        t.ok = t.ok && f.ok;
        if (run < 0) continue;
        events.push_back(r.millis);
        floors.push_back(f.millis);
        ratios.push_back(r.millis / f.millis);
        cpuRatios.push_back(r.cpuMillis / f.cpuMillis);
        t.eventRssKiB = std::max(t.eventRssKiB, r.maxRssKiB);
        t.floorRssKiB = std::max(t.floorRssKiB, f.maxRssKiB);
    }
    t.eventMillis = median(events);
    t.floorMillis = median(floors);
    t.ratio = median(ratios);
    t.cpuRatio = median(cpuRatios);
    return t;
}

double rssMiB(long kib) { return static_cast<double>(kib) / 1024.0; }

// A transcript whose cursor lies behind the filler, the event run for run
// beside the floor only reading the file; a ratio over `target` (when there
// is one) misses it, and so does a peak memory more than 2 MiB beyond the
// floor's: the filler is passed over, none of it held. False when a run
// failed or a target was missed.
bool fillerRow(const std::string& binary, const std::string& floor, const std::string& work, const std::string& name,
               const bench::Filler& filler, const char* what, int rounds, double target = 0) {
    const Scenario s = prepareAfterFiller(work, name, filler);
    const FloorTiming t = timeAgainstFloor(binary, floor, floorReading(s), s, rounds);
    std::remove(s.transcriptPath.c_str());
    std::printf("\n%.1f MiB transcript: %s before the cursor, then %llu small lines (cursor %llu kept events before "
                "the end)%s\n",
                mib(s.transcript.bytes), what,
                static_cast<unsigned long long>(s.transcript.lines - filler.lines()),
                static_cast<unsigned long long>(kEventsAfterFillerCursor), t.ok ? "" : "  [RUN FAILED]");
    std::printf("  event as a process:        %8.1f ms  peak RSS %6.1f MiB  %6.2f x the floor  (", t.eventMillis,
                rssMiB(t.eventRssKiB), t.ratio);
    if (target > 0) std::printf("target <= %.1f; ", target);
    std::printf("processor time %.2f x)\n", t.cpuRatio);
    std::printf("  floor, 64 KiB reads alone: %8.1f ms  peak RSS %6.1f MiB\n", t.floorMillis, rssMiB(t.floorRssKiB));
    const bool flat = t.eventRssKiB <= t.floorRssKiB + 2 * 1024;
    std::printf("  (medians of %d rounds, a ratio the median of each round's own; peak RSS the largest; target: the\n"
                "   event's within 2 MiB of the floor's, %.1f MiB beyond it)\n",
                rounds, rssMiB(t.eventRssKiB - t.floorRssKiB));
    return t.ok && flat && (target <= 0 || t.ratio <= target);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <tarnwell binary> <floor_transcript binary> <work folder>\n", argv[0]);
        return 2;
    }
    const std::string binary = argv[1];
    const std::string floor = argv[2];
    const std::string work = argv[3];
    bool pass = true;

    std::printf("PostToolUse event as a process, cursor %llu kept events before the end; median of %d runs\n",
                static_cast<unsigned long long>(kEventsAfterCursor), kRuns);

    struct Row {
        std::uint64_t mibSize;
        long rssKiB;
    };
    std::vector<Row> rows;
    for (std::uint64_t size : {16ull, 64ull, 256ull}) {
        Scenario s = prepare(work, std::to_string(size) + "MiB", size * 1024 * 1024);
        const bool compare = size == 64;
        EventTiming t = timeEvent(binary, s, compare);
        rows.push_back({size, t.maxRssKiB});
        pass = pass && t.ok;
        std::printf("\n%.1f MiB transcript, %llu lines (%llu kept events)%s\n", mib(s.transcript.bytes),
                    static_cast<unsigned long long>(s.transcript.lines),
                    static_cast<unsigned long long>(s.transcript.keptEvents), t.ok ? "" : "  [RUN FAILED]");
        std::printf("  event as a process:        %8.1f ms  %7.0f MB/s  peak RSS %.1f MiB\n", t.millis,
                    static_cast<double>(s.transcript.bytes) / 1e6 / (t.millis / 1000.0),
                    static_cast<double>(t.maxRssKiB) / 1024.0);
        if (compare) {
            double ratio = t.millis / t.domMillis;
            std::printf("  simdjson DOM parse alone:  %8.1f ms  %7.0f MB/s  (every line, file in memory)\n",
                        t.domMillis, static_cast<double>(s.transcript.bytes) / 1e6 / (t.domMillis / 1000.0));
            std::printf("  ratio event / DOM parse:   %8.2f  (target <= 0.6)\n", ratio);
            pass = pass && ratio <= 0.6;
        }
        std::remove(s.transcriptPath.c_str());
    }

    {
        // One transcript for both workspaces: their state files differ only
        // in the workspace.
        Scenario off = prepare(work, "many-lines", 64ull << 20, true);
        Scenario on = off;
        on.workspace = work + "/ws-many-lines-debug";
        on.eventFile = work + "/event-many-lines-debug.json";
        (void)fs::makeDirectories(on.workspace);
        (void)fs::writeFileAtomically(on.eventFile, eventJson(on), 0644);
        const FloorTiming t = timeAgainstFloor(binary, floor, floorParsing(off), off, kManyLineRuns);
        bench::settleDisk();
        const FloorTiming d =
            debugOn(on) ? timeAgainstFloor(binary, floor, floorParsing(on), on, kManyLineRuns) : FloorTiming{.ok = false};
        bench::settleDisk();
        pass = pass && t.ok && d.ok;
        std::printf("\n%.1f MiB transcript of small plain-text lines, %llu lines (%llu kept events)%s\n",
                    mib(off.transcript.bytes), static_cast<unsigned long long>(off.transcript.lines),
                    static_cast<unsigned long long>(off.transcript.keptEvents), t.ok && d.ok ? "" : "  [RUN FAILED]");
        std::printf("  event, debug log off:      %8.1f ms  %5.2f x the floor's %.1f ms  (target <= 1.05; processor "
                    "time %.2f x)\n",
                    t.eventMillis, t.ratio, t.floorMillis, t.cpuRatio);
        std::printf("  event, debug log on:       %8.1f ms  %5.2f x the floor's %.1f ms  (processor time %.2f x)\n",
                    d.eventMillis, d.ratio, d.floorMillis, d.cpuRatio);
        std::printf("  (floor: read through 64 KiB, simdjson DOM parse of every line; medians of %d rounds, a ratio\n"
                    "   the median of each round's own)\n",
                    kManyLineRuns);
        pass = pass && t.ratio <= 1.05;
        std::remove(off.transcriptPath.c_str());
    }

    std::printf("\npeak RSS by transcript size:");
    long lo = rows.front().rssKiB, hi = rows.front().rssKiB;
    for (const Row& r : rows) {
        std::printf("  %llu MiB: %.1f MiB", static_cast<unsigned long long>(r.mibSize),
                    static_cast<double>(r.rssKiB) / 1024.0);
        lo = std::min(lo, r.rssKiB);
        hi = std::max(hi, r.rssKiB);
    }
    // Flat: the largest transcript takes no more than 2 MiB beyond the
    // smallest (allocator and page-cache noise), far below what reading
    // any part of it into memory would add.
    std::printf("\n  (target: flat within 2 MiB; spread %.1f MiB)\n", static_cast<double>(hi - lo) / 1024.0);
    pass = pass && hi - lo <= 2 * 1024;

    // Decoding a line holds it once and the parser's copy of its strings
    // once; passing it over holds nothing of it.
    const LongLinePeaks lp = measureLongLine(binary, work);
    const double line = static_cast<double>(kLongLine >> 10);
    const double decoded = static_cast<double>(lp.decodedKiB - lp.baseKiB) / line;
    const double passed = static_cast<double>(lp.passedKiB - lp.baseKiB) / line;
    std::printf("\nlargest line: one line of %.0f MiB after the cursor, peak RSS beyond the same event without it%s\n",
                mib(kLongLine), lp.ok ? "" : "  [RUN FAILED]");
    std::printf("  event decoding the line:   %8.1f MiB  %.2f x the line  (target <= 2.1)\n",
                static_cast<double>(lp.decodedKiB - lp.baseKiB) / 1024.0, decoded);
    std::printf("  later event passing it:    %8.1f MiB  %.2f x the line  (target <= 0.1)\n",
                static_cast<double>(lp.passedKiB - lp.baseKiB) / 1024.0, passed);
    pass = pass && lp.ok && decoded <= 2.1 && passed <= 0.1;

    // Lines before the cursor that are no events: one line of blanks over
    // the line limit (a GiB of it, and just over the limit), then empty
    // lines. The large files get few rounds, each event reading the whole.
    constexpr int kOversizedRuns = 5;
    pass = fillerRow(binary, floor, work, "oversized-1GiB", {" ", std::uint64_t{1} << 30}, "one line of 1 GiB blanks",
                     kOversizedRuns) && pass;
    pass = fillerRow(binary, floor, work, "oversized-257MiB", {" ", std::uint64_t{257} << 20},
                     "one line of 257 MiB blanks (the line limit is 256 MiB)", kOversizedRuns) && pass;
    pass = fillerRow(binary, floor, work, "empty-lines", {"\n", std::uint64_t{64} << 20}, "64 MiB of empty lines",
                     kManyLineRuns, 3.0) && pass;
    pass = fillerRow(binary, floor, work, "crlf-lines", {"\r\n", std::uint64_t{64} << 20},
                     "64 MiB of blank lines of a carriage return", kManyLineRuns, 3.0) && pass;
    pass = fillerRow(binary, floor, work, "space-lines", {"       \n", std::uint64_t{64} << 20},
                     "64 MiB of blank lines of seven spaces", kManyLineRuns, 3.0) && pass;
    std::printf("\n%s\n", pass ? "all targets met" : "TARGET MISSED");
    return pass ? 0 : 1;
}
