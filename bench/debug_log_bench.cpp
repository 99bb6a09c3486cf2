// Times one "PreToolUse" event with the "debug" setting on, run as a process,
// against an empty debug log and against one of 100 MiB. Appending a record
// must cost the same either way: the program looks at the log only as far as
// its first byte that is not blank.
#include <cstdio>
#include <string>
#include <vector>

#include "hook_event.h"
#include "log_fill.h"
#include "process_timing.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/settings.h"

namespace {

using namespace tarnwell;

constexpr int kRuns = 15;
constexpr std::uint64_t kLargeLogBytes = 100ull << 20;
constexpr const char* kSession = "bench-session";

std::string eventJson(const std::string& workspace) {
    return bench::preToolUseEventJson(
        kSession, workspace,
        {{"tool_input", json::Value::makeObject({{"filePath", bench::text(workspace + "/src/store/state.cpp")}})},
         {"model", bench::text("gpt-5")}});
}

struct Timing {
    double millis = 0;
    long maxRssKiB = 0;
    bool ok = true;
};

// `before` puts the log in place for each run; a run counts only when the
// program exits cleanly and the log grew.
template <class Prepare>
Timing timeEvent(const std::string& binary, const std::string& eventFile, const std::string& logPath,
                 Prepare before) {
    Timing t;
    std::vector<double> times;
    for (int run = -1; run < kRuns; ++run) {  // one warm-up run
        if (!before()) t.ok = false;
        auto sizeBefore = fs::statPath(logPath);
        bench::RunResult r = bench::runEvent(binary, eventFile);
        auto sizeAfter = fs::statPath(logPath);
        t.ok = t.ok && r.ok && sizeAfter && (!sizeBefore || sizeAfter->size > sizeBefore->size);
        if (run >= 0) times.push_back(r.millis);
        t.maxRssKiB = std::max(t.maxRssKiB, r.maxRssKiB);
    }
    t.millis = bench::median(times);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <tarnwell binary> <work folder>\n", argv[0]);
        return 2;
    }
    const std::string binary = argv[1];
    const std::string work = argv[2];

    const std::string workspace = work + "/ws-debug";
    const std::string root = canonicalVeskariRootPath(workspace);
    const std::string logPath = debugLogPathForTurn(root, kSession);
    const std::string eventFile = work + "/event-debug.json";
    const std::string event = eventJson(workspace);
    SessionRuntimeSettings settings;
    settings.Debug = true;
    bool ready = fs::makeDirectories(root) && writeSessionRuntimeSettings(sessionSettingsPath(root), settings) &&
                 fs::writeFileAtomically(eventFile, event, 0644);
    if (!ready) {
        std::fprintf(stderr, "cannot prepare %s\n", workspace.c_str());
        return 1;
    }

    std::printf("PreToolUse event with debug on, as a process; median of %d runs\n\n", kRuns);
    Timing empty = timeEvent(binary, eventFile, logPath,
                             [&] { return static_cast<bool>(fs::writeFileAtomically(logPath, "", 0644)); });
    std::printf("empty debug log:    %7.2f ms  peak RSS %.1f MiB%s\n", empty.millis,
                static_cast<double>(empty.maxRssKiB) / 1024.0, empty.ok ? "" : "  [RUN FAILED]");

    if (!bench::writeDebugLog(logPath, event, kLargeLogBytes)) {
        std::fprintf(stderr, "cannot write %s\n", logPath.c_str());
        return 1;
    }
    auto largeSize = fs::statPath(logPath);
    Timing large = timeEvent(binary, eventFile, logPath, [] { return true; });
    std::printf("%.0f MiB debug log: %7.2f ms  peak RSS %.1f MiB%s\n",
                largeSize ? static_cast<double>(largeSize->size) / (1024.0 * 1024.0) : 0.0, large.millis,
                static_cast<double>(large.maxRssKiB) / 1024.0, large.ok ? "" : "  [RUN FAILED]");
    std::remove(logPath.c_str());

    // About the same: within half again plus a millisecond of process noise,
    // and no more memory than the log's size could explain.
    const bool timeOk = large.millis <= empty.millis * 1.5 + 1.0;
    const bool memoryOk = large.maxRssKiB <= empty.maxRssKiB + 16 * 1024;
    std::printf("  (target: time within 1.5x + 1 ms of the empty log%s; peak RSS within 16 MiB%s)\n",
                timeOk ? "" : " MISSED", memoryOk ? "" : " MISSED");
    const bool pass = empty.ok && large.ok && timeOk && memoryOk;
    std::printf("\n%s\n", pass ? "all targets met" : "TARGET MISSED");
    return pass ? 0 : 1;
}
