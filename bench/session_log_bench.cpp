// Times the Stop closeout's work on a large session log: the cut-back to the
// retained tail (one pass to find it, then the tail copied into the file
// that replaces the log) and the block count, on a log of 10,000 records and
// 50 MiB, next to one append to that log; and measures the cut-back's peak
// memory, in a process of its own, on a 50 MiB log that it keeps whole (its
// last turns are its only ones): the most it ever copies.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "process_timing.h"
#include "logs/session_log.h"
#include "os/fs.h"
#include "store/root_turns.h"

namespace {

using namespace tarnwell;
using bench::median;
using bench::ms;
using Clock = bench::Clock;

constexpr int kRuns = 7;
constexpr int kRecords = 10000;
constexpr std::size_t kLogBytes = 50u * 1024 * 1024;
constexpr std::int64_t kPurgeTail = 5;

SessionLogRecord recordFor(int turn, std::size_t fillerBytes) {
    SessionTurnEvidence ev;
    std::string request = "Make the parser accept trailing commas.\nKeep the error messages as they are.\n";
    while (request.size() < fillerBytes) request += "Context line with `code`, a path src/json/reader.cpp and words.\n";
    request.resize(std::max(fillerBytes, std::size_t{1}));
    ev.UserRequest = request;
    ev.RobotLogic = {"Look at the reader first.", "Then the tests."};
    ev.RobotLogicTrace = {"read reader.cpp", "edit reader.cpp", "run tests"};
    ev.AssistantVisibleOutput = "The parser now accepts trailing commas; all tests pass.";
    for (int i = 0; i < 6; ++i) {
        std::string id = "call_" + std::to_string(turn) + "_" + std::to_string(i);
        ev.ToolRecords.push_back({id, "read_file", R"({"filePath":"src/json/reader.cpp","startLine":)" +
                                                        std::to_string(i * 40) + "}",
                                  "int parse(...) { ... }", i == 5 ? "failure" : "success"});
    }
    ev.DurableWritesOrChangedFiles = {"src/json/reader.cpp", "tests/json/reader_test.cpp"};
    ev.UsefulReferences = {"docs/json.md"};
    ev.SubagentActivity = {{"agent-1", "Explore", "start"}, {"agent-1", "Explore", "stop"}};
    ev.TranscriptStatus = "extracted";
    ev.LastTranscriptEventID = "evt-" + std::to_string(turn);
    ev.Model = "gpt-5";
    SessionLogRecord r;
    r.EntryType = "turn_handoff";
    r.HookEventName = "Stop";
    r.TurnEvidence = ev;
    r.RootTurnID = rootTurnIDForPromptIndex(turn);
    return r;
}

std::string buildLog() {
    const std::size_t perRecord = kLogBytes / kRecords - kSessionLogSeparator.size();
    const std::size_t base = renderSessionLogRecordMarkdown(recordFor(1, 1)).size();
    const std::size_t filler = perRecord > base ? perRecord - base + 1 : 1;
    std::string log;
    log.reserve(kLogBytes + 64 * 1024);
    for (int turn = 1; turn <= kRecords; ++turn) {
        if (!log.empty()) log += kSessionLogSeparator;
        log += renderSessionLogRecordMarkdown(recordFor(turn, filler));
    }
    return log;
}

// The log of kPurgeTail records of one large turn each, 50 MiB together.
std::string buildKeptLog() {
    std::string log;
    for (int turn = 1; turn <= kPurgeTail; ++turn) {
        if (!log.empty()) log += kSessionLogSeparator;
        log += renderSessionLogRecordMarkdown(recordFor(turn, kLogBytes / kPurgeTail));
    }
    return log;
}

// Copies the file a piece at a time, so that the copy holds none of it.
bool copyFile(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = in != nullptr && out != nullptr;
    char piece[65536];
    while (ok) {
        const std::size_t n = std::fread(piece, 1, sizeof piece, in);
        ok = std::fwrite(piece, 1, n, out) == n;
        if (n < sizeof piece) break;
    }
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) ok = std::fclose(out) == 0 && ok;
    return ok;
}

// The peak resident memory the cut-back of a copy of the log at `pristine`
// adds to a process that only makes the copy, in KiB; negative when a run
// fails. Measured before the benchmark holds any log itself: a child starts
// as a copy of it, and its peak with it.
long cutBackPeakKiB(const char* self, const std::string& pristine, const std::string& path) {
    long idle = 0, cut = 0;
    for (int run = 0; run < 3; ++run) {
        bench::RunResult i = bench::runEvent(self, pristine, {"--copy", pristine, path});
        bench::RunResult c = bench::runEvent(self, pristine, {"--cut-back", pristine, path});
        if (!i.ok || !c.ok) return -1;
        idle = std::max(idle, i.maxRssKiB);
        cut = std::max(cut, c.maxRssKiB);
    }
    return cut - idle;
}

}  // namespace

int main(int argc, char** argv) {
    // The processes the peak is measured in.
    if (argc == 4 && std::string_view(argv[1]) == "--copy") return copyFile(argv[2], argv[3]) ? 0 : 1;
    if (argc == 4 && std::string_view(argv[1]) == "--cut-back") {
        return copyFile(argv[2], argv[3]) && purgeSessionLog(argv[3], kPurgeTail, kPurgeTail) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <work folder>\n", argv[0]);
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/bench-log.md";
    const std::string pristine = std::string(argv[1]) + "/bench-kept-log.md";
    std::size_t keptLogBytes = 0;
    {
        const std::string keptLog = buildKeptLog();
        keptLogBytes = keptLog.size();
        if (!fs::writeFileAtomically(pristine, keptLog, 0644)) {
            std::fprintf(stderr, "cannot write %s\n", pristine.c_str());
            return 1;
        }
    }
    const long peakKiB = cutBackPeakKiB(argv[0], pristine, path);
    std::remove(pristine.c_str());
    const double peakRatio = static_cast<double>(peakKiB) * 1024.0 / static_cast<double>(keptLogBytes);
    const std::string log = buildLog();
    bool pass = true;

    std::vector<double> purge, count, tail, append;
    std::size_t kept = 0, counted = 0;
    for (int run = -1; run < kRuns; ++run) {
        if (!fs::writeFileAtomically(path, log, 0644)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        auto start = Clock::now();
        pass = pass && static_cast<bool>(appendSessionLogRecordMarkdown(path, recordFor(kRecords + 1, 1)));
        auto appended = Clock::now();
        pass = pass && static_cast<bool>(purgeSessionLog(path, kPurgeTail, kRecords + 1));
        auto purged = Clock::now();
        counted = countSessionEventBlocks(log);
        auto countedAt = Clock::now();
        std::string t = retainedSessionLogTailMarkdown(log, kPurgeTail, kRecords);
        auto tailed = Clock::now();
        kept = countSessionEventBlocks(t);
        if (run < 0) continue;  // warm-up
        append.push_back(ms(appended - start));
        purge.push_back(ms(purged - appended));
        count.push_back(ms(countedAt - purged));
        tail.push_back(ms(tailed - countedAt));
    }
    auto cut = fs::readFile(path);
    pass = pass && kept == static_cast<std::size_t>(kPurgeTail) && counted == static_cast<std::size_t>(kRecords) &&
           cut && countSessionEventBlocks(*cut) == static_cast<std::size_t>(kPurgeTail);

    std::remove(path.c_str());
    const double purgeMs = median(purge);
    std::printf("session log: %.1f MiB, %d records; median of %d runs\n", static_cast<double>(log.size()) / 1048576.0,
                kRecords, kRuns);
    std::printf("  append one record:            %8.2f ms\n", median(append));
    std::printf("  block count, in memory:       %8.1f ms  (%zu blocks)\n", median(count), counted);
    std::printf("  retained tail, in memory:     %8.1f ms  (%zu blocks kept)\n", median(tail), kept);
    std::printf("  cut back (scan, copy tail):   %8.1f ms  (target < 250 ms)\n", purgeMs);
    pass = pass && purgeMs < 250.0;
    std::printf("  cut back keeping all of a %.1f MiB log: peak RSS %.1f MiB beyond an idle process, %.2f x the log"
                "  (target <= 0.05)\n",
                static_cast<double>(keptLogBytes) / 1048576.0, static_cast<double>(peakKiB) / 1024.0, peakRatio);
    pass = pass && peakKiB >= 0 && peakRatio <= 0.05;
    std::printf("\n%s\n", pass ? "all targets met" : "TARGET MISSED");
    return pass ? 0 : 1;
}
