// Times the Stop closeout of a review answer that lists 100,000 potential
// lessons: the normalization (targets, persistence keys, telemetry notes),
// the audit record appended to the audit log, the session log emptied and
// the state saved. Most lessons are kept, many aimed elsewhere than the
// instructions file (a note each), some repeated.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "process_timing.h"
#include "logs/session_log.h"
#include "review/closeout.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/root_turns.h"
#include "store/state_file.h"
#include "support/review_judgments.h"
#include "support/state_fixture.h"

namespace {

using namespace tarnwell;
using bench::median;
using bench::ms;
using Clock = bench::Clock;

constexpr int kRuns = 5;
constexpr int kLessons = 100000;
constexpr int kAnsweredDiagnostics = 1000;
constexpr double kTargetMs = 1000.0;
constexpr const char* kSession = "bench-session";

// Lesson 0 is the answer's own selected lesson, the primary one; after it,
// every tenth lesson repeats an earlier one's text.
PotentialLesson lessonNumber(int i) {
    if (i == 0) return support::lessonOf(support::kLessonText, kCopilotInstructionsPath, "selected");
    const int text = i % 10 == 9 ? i / 2 : i;
    PotentialLesson l = support::lessonOf(
        "Read the build error of step " + std::to_string(text) + " before retrying the build.",
        i % 3 == 0 ? std::string(kCopilotInstructionsPath) : "docs/notes-" + std::to_string(i % 5000) + ".md",
        i % 7 == 0 ? "potential" : (i % 2 == 0 ? "selected" : "applied"));
    if (i % 33 == 0) l.RefinesExistingLesson = "Read errors first.";
    return l;
}

// A ready answer that selects the first lesson and hands its write to the
// root agent, listing many more, with a long list of its own diagnostics.
Judgment answerFor(const std::string& sessionLogPath) {
    Judgment j = support::selectedLessonAnswer(sessionLogPath);
    j.PotentialLessons.clear();
    j.PotentialLessons.reserve(kLessons);
    for (int i = 0; i < kLessons; ++i) j.PotentialLessons.push_back(lessonNumber(i));
    JudgmentTelemetry t;
    for (int i = 0; i < kAnsweredDiagnostics; ++i) {
        t.ValidationDiagnostics.push_back("answer diagnostic " + std::to_string(i));
    }
    j.Telemetry = t;
    return j;
}

// Processor time of this process so far: the closeout runs on one thread,
// and on a busy machine its processor time says more than the wall time.
double cpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The tests' populated state at the closeout of its turn's review, holding
// the large answer.
State reviewedState(const std::string& sessionLogPath) {
    State st = support::populatedState();
    st.SessionID = kSession;
    st.PendingSemanticJudgment = answerFor(sessionLogPath);
    st.SelfLearningInvocationsStartedForTurn = 1;
    st.FinalizedForTurn = false;
    st.StopReviewAbortReason.clear();
    return st;
}

std::string sessionLog() {
    std::string log;
    for (int turn = 1; turn <= 3; ++turn) {
        if (!log.empty()) log += kSessionLogSeparator;
        log += "## Session Event: Stop Review Handoff (" + rootTurnIDForPromptIndex(turn) +
               ")\n\n### Evidence\n- User Request: `build it`\n";
    }
    return log;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <work folder>\n", argv[0]);
        return 2;
    }
    const std::string workspace = std::string(argv[1]) + "/closeout-ws";
    if (!fs::makeDirectories(workspace)) {
        std::fprintf(stderr, "cannot create %s\n", workspace.c_str());
        return 1;
    }
    const std::string root = canonicalVeskariRootPath(workspace);
    const std::string logPath = sessionLogPathForTurn(root, kSession);
    const std::string auditPath = auditLogPathForTurn(root, kSession);
    if (!fs::makeDirectories(root)) {
        std::fprintf(stderr, "cannot create %s\n", root.c_str());
        return 1;
    }
    const State reviewed = reviewedState(logPath);
    StopReviewContext stop;
    stop.Root = root;
    stop.SessionID = kSession;
    stop.Save = [&root](const State& s) { return persistState(root, s); };
    bool pass = true;
    std::vector<double> times, cpuTimes;
    std::size_t auditBytes = 0;
    for (int run = -1; run < kRuns; ++run) {  // one warm-up run
        std::remove(auditPath.c_str());
        if (!fs::writeFileAtomically(logPath, sessionLog(), 0644)) {
            std::fprintf(stderr, "cannot write %s\n", logPath.c_str());
            return 1;
        }
        State st = reviewed;
        ArtifactTouches touches;
        const double cpuStart = cpuMillis();
        auto start = Clock::now();
        HandledEvent got = finalizeSpentStopReview(stop, st, touches);
        auto end = Clock::now();
        const double cpu = cpuMillis() - cpuStart;
        auto audit = fs::readFile(auditPath);
        pass = pass && !got.Err && st.FinalizedForTurn && audit;
        if (audit) auditBytes = audit->size();
        if (run >= 0) {
            times.push_back(ms(end - start));
            cpuTimes.push_back(cpu);
        }
    }
    const double closeoutMs = median(times);
    std::printf("closeout: %d potential lessons, audit record %.1f MiB; median of %d runs\n", kLessons,
                static_cast<double>(auditBytes) / 1048576.0, kRuns);
    std::printf("  closeout of %d lessons:    %8.1f ms  (target < %.0f ms)\n", kLessons, closeoutMs, kTargetMs);
    std::printf("  of it processor time:          %8.1f ms\n", median(cpuTimes));
    pass = pass && closeoutMs < kTargetMs;
    std::printf("\n%s\n", pass ? "all targets met" : "TARGET MISSED");
    return pass ? 0 : 1;
}
