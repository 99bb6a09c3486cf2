// Times one "PreToolUse" event, run as a process, in a session whose audit
// log is empty and in one whose audit log has grown to 20 MiB. With the
// "debug" setting off nothing reads the audit log, so both must cost the
// same; the same event with debug on, which reloads the last accepted
// judgment from the log, is shown for comparison.
#include <cstdio>
#include <string>
#include <vector>

#include "hook_event.h"
#include "log_fill.h"
#include "model/state.h"
#include "process_timing.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/root_turns.h"
#include "store/settings.h"
#include "store/state_file.h"

namespace {

using namespace tarnwell;

constexpr int kRuns = 21;
constexpr const char* kSession = "bench-session";
constexpr std::uint64_t kAuditLogBytes = 20ull << 20;

struct Scenario {
    std::string name;
    std::string workspace;
    std::string root;
    std::string eventFile;
    bool debug = false;
    std::uint64_t auditBytes = 0;
};

std::string eventJson(const std::string& workspace) { return bench::preToolUseEventJson(kSession, workspace); }

bool prepare(Scenario& s, const std::string& work, const std::string& auditText) {
    s.workspace = work + "/ws-" + s.name;
    s.root = canonicalVeskariRootPath(s.workspace);
    s.eventFile = work + "/event-" + s.name + ".json";
    if (!fs::makeDirectories(s.root)) return false;
    SessionRuntimeSettings settings;
    settings.Debug = s.debug;
    if (!writeSessionRuntimeSettings(sessionSettingsPath(s.root), settings)) return false;
    s.auditBytes = auditText.size();
    if (!fs::writeFileAtomically(auditLogPathForTurn(s.root, kSession), auditText, 0644)) return false;
    return static_cast<bool>(fs::writeFileAtomically(s.eventFile, eventJson(s.workspace), 0644));
}

// A session in its first root turn without a pending judgment: the state
// load would reload the judgment from the audit log.
bool resetState(const Scenario& s) {
    State st;
    st.SessionID = kSession;
    st.CWD = s.workspace;
    st.UserPromptIndex = 1;
    st.CurrentRootTurnID = rootTurnIDForPromptIndex(1);
    st.CurrentRootTurnHasPrompt = true;
    return static_cast<bool>(persistState(s.root, st));
}

struct Timing {
    double millis = 0;
    bool ok = true;
};

// The scenarios take turns run by run, so that a slower stretch of the
// machine falls on all of them alike.
std::vector<Timing> timeEvents(const std::string& binary, const std::vector<const Scenario*>& scenarios) {
    std::vector<Timing> timings(scenarios.size());
    std::vector<std::vector<double>> times(scenarios.size());
    for (int run = -1; run < kRuns; ++run) {  // one warm-up round
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            if (!resetState(*scenarios[i])) timings[i].ok = false;
            bench::RunResult r = bench::runEvent(binary, scenarios[i]->eventFile);
            timings[i].ok = timings[i].ok && r.ok;
            if (run >= 0) times[i].push_back(r.millis);
        }
    }
    for (std::size_t i = 0; i < scenarios.size(); ++i) timings[i].millis = bench::median(times[i]);
    return timings;
}

Scenario named(std::string name, bool debug) {
    Scenario s;
    s.name = std::move(name);
    s.debug = debug;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <tarnwell binary> <work folder>\n", argv[0]);
        return 2;
    }
    const std::string binary = argv[1];
    const std::string work = argv[2];
    const std::string bigLog = bench::auditLogText(kSession, kAuditLogBytes);

    Scenario empty = named("audit-empty", false);
    Scenario big = named("audit-20MiB", false);
    Scenario bigDebug = named("audit-20MiB-debug", true);
    bool pass = prepare(empty, work, "") && prepare(big, work, bigLog) && prepare(bigDebug, work, bigLog);
    if (!pass) {
        std::fprintf(stderr, "could not set up the workspaces\n");
        return 1;
    }

    std::printf("\nPreToolUse event as a process against the session's audit log; median of %d runs\n\n", kRuns);
    const std::vector<Timing> timings = timeEvents(binary, {&empty, &big, &bigDebug});
    const Timing& emptyTiming = timings[0];
    const Timing& bigTiming = timings[1];
    const Timing& debugTiming = timings[2];
    auto row = [](const char* what, const Scenario& s, const Timing& t) {
        std::printf("  %-34s %6.1f MiB audit log: %7.2f ms%s\n", what,
                    static_cast<double>(s.auditBytes) / (1024.0 * 1024.0), t.millis, t.ok ? "" : "  [RUN FAILED]");
    };
    row("debug off, empty audit log", empty, emptyTiming);
    row("debug off, grown audit log", big, bigTiming);
    row("debug on (judgment reloaded)", bigDebug, debugTiming);

    // The same cost: within 10 % of the empty case plus a millisecond of
    // process noise. Reading and parsing the 20 MiB log alone takes several
    // times that (the debug-on row).
    const double allowed = emptyTiming.millis * 0.10 + 1.0;
    const double extra = bigTiming.millis - emptyTiming.millis;
    std::printf("  debug off, 20 MiB minus empty:     %+7.2f ms  (target <= %.2f ms)\n", extra, allowed);
    pass = emptyTiming.ok && bigTiming.ok && debugTiming.ok && extra <= allowed;
    std::printf("\n%s\n", pass ? "all targets met" : "TARGET MISSED");
    return pass ? 0 : 1;
}
