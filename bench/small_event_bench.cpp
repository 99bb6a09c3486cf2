// Times an ordinary "PostToolUse" run as a process (a turn's state of about
// 110 KiB, a 100 KiB transcript with a few events after the cursor), by the
// default build and, when given, by the profile-guided release build, against
// the floor program (floor_event.c: read the event and the transcript,
// replace a file of the state's size atomically and durably, answer), and
// that event and the turn's "Stop" (handoff appended, review requested) in a
// session whose session, audit and debug logs have grown large. The runs of
// a round follow each other, so that a slower stretch of the machine falls
// on all of them alike.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hook_event.h"
#include "json/reader.h"
#include "json/writer.h"
#include "log_fill.h"
#include "process_timing.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/root_turns.h"
#include "store/state_file.h"
#include "transcript_generator.h"

namespace {

using namespace tarnwell;

constexpr int kRounds = 40;
constexpr const char* kSession = "bench-session";
constexpr std::uint64_t kTranscriptBytes = 100 * 1024;
constexpr std::uint64_t kEventsAfterCursor = 3;
constexpr std::uint64_t kStateBytes = 110 * 1024;
constexpr std::uint64_t kSessionLogBytes = 50ull << 20;
constexpr std::uint64_t kAuditLogBytes = 20ull << 20;
constexpr std::uint64_t kDebugLogBytes = 100ull << 20;

struct Workspace {
    std::string path;
    std::string root;
    std::string statePath;
    std::string eventFile;
    std::string stopEventFile;
};

Workspace makeWorkspace(const std::string& work, const std::string& name, const std::string& transcriptPath) {
    Workspace w;
    w.path = work + "/ws-" + name;
    w.root = canonicalVeskariRootPath(w.path);
    w.statePath = statePath(w.root, kSession);
    w.eventFile = work + "/event-" + name + ".json";
    (void)fs::makeDirectories(w.root);
    const std::string event = bench::toolEventJson(
        "PostToolUse", kSession, w.path,
        {{"transcript_path", bench::text(transcriptPath)},
         {"tool_input", json::Value::makeObject({{"filePath", bench::text(w.path + "/src/store/state.cpp")}})},
         {"tool_response", bench::text("int main() { return 0; }\n")},
         {"model", bench::text("gpt-5")}});
    (void)fs::writeFileAtomically(w.eventFile, event, 0644);
    // The turn's end: its handoff goes into the session log and a review is
    // requested.
    w.stopEventFile = work + "/stop-" + name + ".json";
    const std::string stop = json::toCompactJson(json::Value::makeObject({
        {"hook_event_name", bench::text("Stop")},
        {"session_id", bench::text(kSession)},
        {"cwd", bench::text(w.path)},
        {"transcript_path", bench::text(transcriptPath)},
        {"stop_hook_active", json::Value::fromBool(false)},
    }));
    (void)fs::writeFileAtomically(w.stopEventFile, stop, 0644);
    return w;
}

// The turn so far, built by the program itself: the transcript up to the
// cursor is put in place and the turn's state is grown from an ever earlier
// turn start until it reaches kStateBytes; then the whole transcript goes
// back. The state returned has its cursor a few events before the end.
std::optional<std::string> turnState(const std::string& binary, const Workspace& w, const std::string& transcriptPath,
                                     const bench::GeneratedTranscript& transcript) {
    auto full = fs::readFile(transcriptPath);
    if (!full) return std::nullopt;
    std::vector<std::string> ids;  // the id of each line
    std::size_t cursorEnd = std::string::npos;  // where the cursor's line ends
    for (std::size_t at = 0; at < full->size();) {
        std::size_t nl = full->find('\n', at);
        if (nl == std::string::npos) nl = full->size();
        auto line = json::parseJson(std::string_view(*full).substr(at, nl - at));
        ids.push_back(line ? stringValue(*line, "id") : std::string());
        if (ids.back() == transcript.cursorID) cursorEnd = nl + 1;
        at = nl + 1;
    }
    if (cursorEnd == std::string::npos || !fs::writeFileAtomically(transcriptPath, full->substr(0, cursorEnd), 0644)) {
        return std::nullopt;
    }
    std::optional<State> grown;
    const auto cursorLine = std::find(ids.begin(), ids.end(), transcript.cursorID) - ids.begin();
    for (auto start = cursorLine - 1; start >= 0; --start) {
        State st;
        st.SessionID = kSession;
        st.CWD = w.path;
        // The session's second turn: with the default review frequency its
        // Stop requests a review.
        st.UserPromptIndex = 2;
        st.CurrentRootTurnID = rootTurnIDForPromptIndex(2);
        st.CurrentRootTurnHasPrompt = true;
        st.DebugTranscriptPath = transcriptPath;
        st.DebugTranscriptLastEventID = ids[static_cast<std::size_t>(start)];
        if (!persistState(w.root, st) || !bench::runEvent(binary, w.eventFile).ok) return std::nullopt;
        auto bytes = fs::readFile(w.statePath);
        if (!bytes) return std::nullopt;
        auto parsed = parseState(*bytes);
        // A line of a type the program does not keep cannot hold the cursor.
        if (!parsed || !parsed->TurnEvidence || parsed->TurnEvidence->TranscriptStatus != "extracted") continue;
        grown = std::move(*parsed);
        if (bytes->size() >= kStateBytes) break;
    }
    if (!grown || !grown->TurnEvidence || grown->DebugTranscriptLastEventID != transcript.cursorID ||
        !fs::writeFileAtomically(transcriptPath, *full, 0644)) {
        return std::nullopt;
    }
    return marshalState(*grown);
}

bool cursorLanded(const Workspace& w, const bench::GeneratedTranscript& transcript) {
    auto bytes = fs::readFile(w.statePath);
    if (!bytes) return false;
    auto st = parseState(*bytes);
    return st && st->DebugTranscriptLastEventID == transcript.lastKeptID;
}

// The Stop took the review road: the stop was blocked, with the request
// written and the state saved.
bool reviewRequested(const Workspace& w) {
    auto bytes = fs::readFile(w.statePath);
    if (!bytes) return false;
    auto st = parseState(*bytes);
    return st && st->ReviewRequestReservedForTurn && st->StopBlocksIssuedForTurn == 1 &&
           fs::statPath(selfLearningReviewRequestPath(w.root, kSession)).has_value();
}

struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    bool ok = true;

    void add(const bench::RunResult& r, bool counted) {
        ok = ok && r.ok;
        if (!counted) return;
        wall.push_back(r.millis);
        cpu.push_back(r.cpuMillis);
    }
};

double kib(std::uint64_t bytes) { return static_cast<double>(bytes) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <tarnwell binary> <floor program> <work folder> [<release build>]\n",
                     argv[0]);
        return 2;
    }
    const std::string binary = argv[1];
    const std::string floorProgram = argv[2];
    const std::string work = argv[3];
    const std::string release = argc == 5 ? argv[4] : "";

    const std::string transcriptPath = work + "/small-transcript.jsonl";
    const bench::GeneratedTranscript transcript =
        bench::generateTranscript(transcriptPath, kTranscriptBytes, kEventsAfterCursor, 0x5eed5a11);
    const Workspace plain = makeWorkspace(work, "small-logs", transcriptPath);
    const Workspace grown = makeWorkspace(work, "grown-logs", transcriptPath);

    const std::optional<std::string> stateText = turnState(binary, plain, transcriptPath, transcript);
    if (!stateText) {
        std::fprintf(stderr, "cannot build the turn's state in %s\n", plain.path.c_str());
        return 1;
    }
    // Kept beside the workspaces for a look with a profiler.
    (void)fs::writeFileAtomically(work + "/turn-state.json", *stateText, 0644);
    SessionTurnEvidence evidence = *parseState(*stateText)->TurnEvidence;
    if (!bench::writeSessionLog(sessionLogPathForTurn(grown.root, kSession), evidence, kSessionLogBytes) ||
        !fs::writeFileAtomically(auditLogPathForTurn(grown.root, kSession),
                                 bench::auditLogText(kSession, kAuditLogBytes), 0644) ||
        !bench::writeDebugLog(debugLogPathForTurn(grown.root, kSession), "{}", kDebugLogBytes)) {
        std::fprintf(stderr, "cannot write the grown logs in %s\n", grown.path.c_str());
        return 1;
    }

    bench::settleDisk();

    // Each run finds the state as the event before it left it: replaced
    // atomically and durably.
    auto reset = [&](const Workspace& w) {
        return static_cast<bool>(fs::writeFileAtomically(w.statePath, *stateText, 0644));
    };
    // One warm-up run of each brings the files into the page cache and gives
    // the size of the state the program writes, which the floor then writes.
    bool ready = reset(plain) && bench::runEvent(binary, plain.eventFile).ok;
    auto written = fs::statPath(plain.statePath);
    if (!ready || !written) {
        std::fprintf(stderr, "the warm-up run failed in %s\n", plain.path.c_str());
        return 1;
    }
    const std::vector<std::string> floorArgs = {transcriptPath, plain.statePath, std::to_string(written->size)};

    Series program, releaseRuns, floorRuns, grownRuns, stopRuns, grownStopRuns;
    for (int round = -1; round < kRounds; ++round) {
        const bool counted = round >= 0;
        program.ok = reset(plain) && program.ok;
        program.add(bench::runEvent(binary, plain.eventFile), counted);
        program.ok = program.ok && cursorLanded(plain, transcript);

        if (!release.empty()) {
            releaseRuns.ok = reset(plain) && releaseRuns.ok;
            releaseRuns.add(bench::runEvent(release, plain.eventFile), counted);
            releaseRuns.ok = releaseRuns.ok && cursorLanded(plain, transcript);
        }

        floorRuns.ok = reset(plain) && floorRuns.ok;
        floorRuns.add(bench::runEvent(floorProgram, plain.eventFile, floorArgs), counted);

        grownRuns.ok = reset(grown) && grownRuns.ok;
        grownRuns.add(bench::runEvent(binary, grown.eventFile), counted);
        grownRuns.ok = grownRuns.ok && cursorLanded(grown, transcript);

        stopRuns.ok = reset(plain) && stopRuns.ok;
        stopRuns.add(bench::runEvent(binary, plain.stopEventFile), counted);
        stopRuns.ok = stopRuns.ok && reviewRequested(plain);

        grownStopRuns.ok = reset(grown) && grownStopRuns.ok;
        grownStopRuns.add(bench::runEvent(binary, grown.stopEventFile), counted);
        grownStopRuns.ok = grownStopRuns.ok && reviewRequested(grown);
    }
    auto failed = [](const Series& s) { return s.ok ? "" : "  [RUN FAILED]"; };

    const double floorWall = bench::median(floorRuns.wall), floorCpu = bench::median(floorRuns.cpu);
    std::printf("Small event: PostToolUse as a process, %.1f KiB transcript (%llu events after the cursor), "
                "%.1f KiB state; median of %d rounds\n\n",
                kib(transcript.bytes), static_cast<unsigned long long>(kEventsAfterCursor), kib(written->size),
                kRounds);
    std::printf("                                  wall        cpu\n");
    std::printf("  floor program (static C):  %8.2f ms %7.2f ms%s\n", floorWall, floorCpu, failed(floorRuns));
    // Each build's time and its ratio to the floor's, against its target.
    auto build = [&](const char* what, const Series& runs, double target) {
        const double wall = bench::median(runs.wall), cpu = bench::median(runs.cpu);
        std::printf("  %-26s %8.2f ms %7.2f ms%s\n", what, wall, cpu, failed(runs));
        std::printf("    ratio to the floor:      %8.2f    %7.2f     (target: wall <= %.1f)\n", wall / floorWall,
                    cpu / floorCpu, target);
        return runs.ok && wall / floorWall <= target;
    };
    bool pass = floorRuns.ok && build("tarnwell, default build:", program, 1.5);
    if (!release.empty()) pass = build("tarnwell, release build:", releaseRuns, 1.3) && pass;

    // The same cost with grown logs: within 10 % plus half a millisecond of
    // process noise.
    std::printf("\nLong session: the same events beside a %llu MiB session log, a %llu MiB audit log and a %llu MiB "
                "debug log (debug off)\n\n",
                static_cast<unsigned long long>(kSessionLogBytes >> 20),
                static_cast<unsigned long long>(kAuditLogBytes >> 20),
                static_cast<unsigned long long>(kDebugLogBytes >> 20));
    std::printf("                                   small logs   grown logs   difference\n");
    auto longSession = [&](const char* what, const Series& small, const Series& large) {
        const double smallWall = bench::median(small.wall), largeWall = bench::median(large.wall);
        const double extra = largeWall - smallWall, allowed = smallWall * 0.10 + 0.5;
        std::printf("  %-28s %8.2f ms  %8.2f ms  %+8.2f ms  (target <= %.2f ms)%s%s\n", what, smallWall, largeWall,
                    extra, allowed, failed(small), failed(large));
        return small.ok && large.ok && extra <= allowed;
    };
    pass = longSession("PostToolUse:", program, grownRuns) && pass;
    pass = longSession("Stop (handoff, review):", stopRuns, grownStopRuns) && pass;

    std::printf("\n%s\n", pass ? "all targets met" : "TARGET MISSED");
    return pass ? 0 : 1;
}
