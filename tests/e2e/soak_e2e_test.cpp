// Many processes of one session at once, as the host starts them when hooks
// fire close together: prompts, tool events, Stops, the review's start, end
// and answer, and events of an out-of-date installation, while the host keeps
// writing the transcript. Whatever order they run in, the state file stays
// whole and parseable, every record appended to the session, audit and debug
// logs is there exactly once and in one piece (unless a closeout cut the
// session log back since), and no temporary file is left.
//
// The short run is part of the normal tests. `make soak` runs a longer one:
// TARNWELL_SOAK_EVENTS processes per burst, TARNWELL_SOAK_ROUNDS bursts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "evidence/transcript_reader.h"
#include "json/reader.h"
#include "logs/debug_log.h"
#include "markdown/writer.h"
#include "logs/session_log.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/state_file.h"
#include "support/review_answer.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::countOccurrences;
using support::jsonQuoted;
using support::readText;
using support::RunResult;
using support::TempDir;

constexpr std::string_view kReviewAgent = "Veskari Self Learning Agent";

// The sanitized program starts and runs several times slower, so its short
// run starts fewer processes at once; `make soak` sets its own size.
#ifdef TARNWELL_SANITIZED
constexpr int kDefaultBurst = 24;
#else
constexpr int kDefaultBurst = 60;
#endif

int sizeFromEnvironment(const char* name, int fallback) {
    const char* raw = std::getenv(name);
    if (raw == nullptr || *raw == '\0') return fallback;
    int n = std::atoi(raw);
    return n > 0 ? n : fallback;
}

// The host's transcript, written line by line while the events run; now and
// then a line goes out in two writes, so a reader may meet half a line.
//
// The host writes as the session goes, not as the clock does: the writer
// never gets more than a few lines ahead of the events that have ended. An
// event takes in at most the event limit of lines past the session's cursor,
// and a writer paced by the clock alone would, on a slow machine, write more
// lines during the bursts than the events after them can catch up with.
struct GrowingTranscript {
    std::string path;
    int linesPerEvent;
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::atomic<int> allowed;
    std::thread writer;

    GrowingTranscript(std::string p, int perEvent) : path(std::move(p)), linesPerEvent(perEvent), allowed(perEvent) {
        std::ofstream(path, std::ios::binary | std::ios::app).flush();
    }

    // An event has ended: the host may write a few more lines.
    void eventEnded() { allowed += linesPerEvent; }

    static std::string line(int n) {
        const std::string id = "\"id\":\"g" + std::to_string(n) + "\"";
        switch (n % 4) {
            case 0:
                return R"({"type":"user.message",)" + id + R"(,"data":{"content":"Step )" + std::to_string(n) +
                       R"(: tidy the parser"}})";
            case 1:
                return R"({"type":"assistant.message",)" + id +
                       R"(,"data":{"messageId":"m)" + std::to_string(n) +
                       R"(","content":"Working on it.","reasoningText":"Check the callers.","toolRequests":[{"toolCallId":"c)" +
                       std::to_string(n) + R"(","name":"grep_search","type":"function","arguments":{"query":"parse"}}]}})";
            case 2:
                return R"({"type":"tool.execution_start",)" + id + R"(,"data":{"toolCallId":"c)" +
                       std::to_string(n - 1) + R"(","toolName":"grep_search","arguments":{"query":"parse"}}})";
            default:
                return R"({"type":"tool.execution_complete",)" + id + R"(,"data":{"toolCallId":"c)" +
                       std::to_string(n - 2) + R"(","success":true,"result":"src/parser.cpp:3"}})";
        }
    }

    void start() {
        writer = std::thread([this] {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            while (!done.load()) {
                const int n = written.load();
                if (n >= allowed.load()) {
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                    continue;
                }
                const std::string text = line(n) + "\n";
                if (n % 3 == 0) {
                    out << text.substr(0, text.size() / 2) << std::flush;
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    out << text.substr(text.size() / 2) << std::flush;
                } else {
                    out << text << std::flush;
                }
                written.store(n + 1);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }

    void stop() {
        done.store(true);
        if (writer.joinable()) writer.join();
    }

    ~GrowingTranscript() { stop(); }
};

struct SoakEvent {
    std::string name;
    std::string fields;  // more members of the event, each with a leading comma
    std::vector<std::string> env;

    bool stale() const { return !env.empty() && env[0].starts_with("VESKARI_BINARY_STALE"); }
    bool smoke() const { return !env.empty() && env[0].starts_with("VESKARI_LOGGING_ONLY_SMOKE"); }
};

// One burst's events, mixing what a session's hooks can send at once. With
// `review`, Stops run the gates (and so request reviews and close them out)
// and the review agent starts, ends and answers, one answer keeping a lesson
// (the log is emptied) and one not (the log is cut back). Without it the
// session log only ever grows, so its records can be counted exactly.
std::vector<SoakEvent> eventsOfBurst(int count, int burst, bool review, const std::string& root) {
    const std::string launch = R"(,"tool_name":"runSubagent","tool_input":{"agentName":"Veskari Self Learning Agent"})";
    const std::string log = sessionLogPathForTurn(root, "s1"), audit = auditLogPathForTurn(root, "s1");
    const std::string lesson = support::lessonSelectingReviewAnswer(log, audit);
    const std::string noLesson = support::noLessonReviewAnswer(log, audit);

    std::vector<SoakEvent> events;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(burst) + "-" + std::to_string(i);
        const std::string grep =
            R"(,"tool_name":"grep_search","tool_use_id":"t)" + n + R"(","tool_input":{"query":"parse"})";
        const std::string reviewer = R"(,"agent_id":"rev-)" + n + R"(","agent_type":")" + std::string(kReviewAgent) + "\"";
        const std::string explorer = R"(,"agent_id":"ex-)" + n + R"(","agent_type":"Explore")";
        const std::string& agent = review ? reviewer : explorer;
        switch (i % 15) {
            case 0: events.push_back({"UserPromptSubmit", R"(,"prompt":"Tidy the parser, part )" + n + "\"", {}}); break;
            case 1: events.push_back({"PreToolUse", grep, {}}); break;
            case 2: events.push_back({"PostToolUse", grep + R"(,"tool_response":"src/parser.cpp:3")", {}}); break;
            case 3: events.push_back({"SubagentStart", agent, {}}); break;
            case 4: events.push_back({"SubagentStop", agent, {}}); break;
            case 5: events.push_back({"Stop", "", {"VESKARI_LOGGING_ONLY_SMOKE=1"}}); break;
            case 6: events.push_back({"Stop", "", {"VESKARI_BINARY_STALE=rebuild me"}}); break;
            case 7: events.push_back({"PreToolUse", grep, {"VESKARI_BINARY_STALE=rebuild me"}}); break;
            case 8: events.push_back({"PreCompact", R"(,"trigger":"auto")", {}}); break;
            case 9: events.push_back({"SessionStart", R"(,"source":"resume")", {}}); break;
            case 10:
                if (review) events.push_back({"Stop", R"(,"stop_hook_active":false)", {}});
                else events.push_back({"PostToolUse", grep + R"(,"tool_response":"src/lexer.cpp:9")", {}});
                break;
            case 11:
                if (review) events.push_back({"Stop", R"(,"stop_hook_active":true)", {}});
                else events.push_back({"Stop", "", {"VESKARI_LOGGING_ONLY_SMOKE=yes"}});
                break;
            case 12: events.push_back({"PostToolUse", launch + R"(,"tool_response":)" + jsonQuoted(noLesson), {}}); break;
            case 13: events.push_back({"PostToolUse", launch + R"(,"tool_response":)" + jsonQuoted(lesson), {}}); break;
            default: events.push_back({"Stop", R"(,"stop_hook_active":false)", {"VESKARI_LOGGING_ONLY_SMOKE=on"}}); break;
        }
    }
    return events;
}

struct SoakSession {
    // The transcript's lines over the whole session stay well within what
    // one event takes in, however many events the bursts hold.
    explicit SoakSession(int eventsPerBurst)
        : transcript(dir.file("transcript.jsonl"),
                     std::max(1, static_cast<int>(kTranscriptEventLimit / 2) / (2 * eventsPerBurst + 1))) {}

    TempDir dir;
    std::string ws = dir.file("ws");
    std::string root = canonicalVeskariRootPath(ws);
    GrowingTranscript transcript;

    std::string eventText(const SoakEvent& e) const {
        std::string text = R"({"hook_event_name":")" + e.name + R"(","session_id":"s1","cwd":)" + jsonQuoted(ws) +
                           R"(,"transcript_path":)" + jsonQuoted(transcript.path);
        return text + e.fields + "}";
    }

    // A burst's processes share the cores, so each may take many times its
    // usual time; only one that never ends is a fault (the default limit).
    RunResult send(const SoakEvent& e) const { return support::runProgram(TARNWELL_BINARY, eventText(e), e.env); }

    // Starts every event's process at once and waits for all of them.
    std::vector<RunResult> burst(const std::vector<SoakEvent>& events) {
        std::vector<RunResult> results(events.size());
        std::latch ready(static_cast<std::ptrdiff_t>(events.size()));
        std::vector<std::thread> threads;
        threads.reserve(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                results[i] = send(events[i]);
                transcript.eventEnded();
            });
        }
        for (std::thread& t : threads) t.join();
        return results;
    }
};

// Where the log's records begin: the heading at the start of a line, outside
// the fenced blocks that quote multi-line values (an answer quoted in an
// audit record holds the audit heading itself).
std::vector<std::size_t> recordStarts(std::string_view log, std::string_view heading) {
    std::vector<std::size_t> starts;
    bool fenced = false;
    for (std::size_t pos = 0; pos < log.size();) {
        std::size_t end = log.find('\n', pos);
        if (end == std::string_view::npos) end = log.size();
        const std::string_view line = log.substr(pos, end - pos);
        if (line.starts_with("```")) fenced = !fenced;
        else if (!fenced && line.starts_with(heading)) starts.push_back(pos);
        pos = end + 1;
    }
    return starts;
}

// A log as the appends build it: its header when it has one, then records
// that each open with the heading, the first right after the header and each
// later one right after the record separator, the last ending in one line
// feed. A record cut short or run into another breaks that shape. Gives the
// number of records.
std::size_t expectWholeRecords(const std::string& log, std::string_view header, std::string_view headerSeparator,
                               std::string_view heading, std::string_view separator, const char* what) {
    SCOPED_TRACE(what);
    if (log.empty()) return 0;
    std::size_t bodyStart = 0;
    if (!header.empty()) {
        EXPECT_TRUE(log.starts_with(header)) << log.substr(0, 400);
        EXPECT_EQ(countOccurrences(log, header), 1u) << "one header";
        const std::size_t end = log.find(headerSeparator);
        if (end == std::string::npos) {
            ADD_FAILURE() << "no header separator";
            return 0;
        }
        bodyStart = end + headerSeparator.size();
    }
    const std::vector<std::size_t> starts = recordStarts(log, heading);
    if (starts.empty()) {
        ADD_FAILURE() << "no record: " << log.substr(0, 400);
        return 0;
    }
    EXPECT_EQ(starts.front(), bodyStart) << "nothing before the first record";
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const std::size_t at = starts[i];
        EXPECT_TRUE(at >= separator.size() && log.compare(at - separator.size(), separator.size(), separator) == 0)
            << "record " << i << " follows its separator: " << log.substr(at > 200 ? at - 200 : 0, 260);
    }
    EXPECT_TRUE(log.ends_with("\n") && !log.ends_with("\n\n")) << "the last record ends with one line feed";
    return starts.size();
}

struct Tally {
    std::size_t events = 0;       // processes that handled one of the eight event names
    std::size_t staleEvents = 0;  // out-of-date events: one session-log record each
    std::size_t staleStops = 0;   // out-of-date Stops: one audit record each
    std::size_t smokeStops = 0;   // smoke-mode Stops: one handoff each
};

void checkArtifacts(const SoakSession& s, const Tally& t) {
    // The state file is a whole record.
    auto saved = parseState(readText(statePath(s.root, "s1")));
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->SessionID, "s1");

    // No temporary file of the atomic writer is left behind, and the
    // bootstraps racing each other left one managed lessons block.
    const std::string tree = support::listTree(s.ws);
    EXPECT_EQ(tree.find(".tmp-"), std::string::npos) << tree;
    EXPECT_EQ(countOccurrences(readText(s.ws + "/.github/copilot-instructions.md"),
                               "<!-- VESKARI_AUTO_MANAGED_LESSONS -->"),
              1u);

    // The debug log holds one record per event, and each names the appends
    // its event made: that is how many handoffs and closeout records the
    // racing Stops wrote.
    const std::string debugLog = readText(s.root + "/s1-debug.md");
    EXPECT_EQ(expectWholeRecords(debugLog, kDebugLogTitle, kDebugLogHeaderSeparator, "## Hook Debug: ",
                                 kDebugLogRecordSeparator, "debug log"),
              t.events);
    const std::size_t handoffsAppended = countOccurrences(debugLog, "`append session-log ok: ");
    EXPECT_GE(handoffsAppended, t.smokeStops);
    EXPECT_EQ(countOccurrences(debugLog, "session-log error"), 0u);
    EXPECT_EQ(countOccurrences(debugLog, "audit-log error"), 0u);

    EXPECT_EQ(expectWholeRecords(readText(auditLogPathForTurn(s.root, "s1")), "# Veskari Audit Log", "\n\n---\n\n",
                                 kAuditJudgmentHeading, "\n---\n\n", "audit log"),
              t.staleStops + countOccurrences(debugLog, "`append audit-log ok: "));

    // A closeout's cut-back or emptying drops records on purpose; until the
    // first one every record appended is there.
    const std::size_t sessionRecords = expectWholeRecords(readText(sessionLogPathForTurn(s.root, "s1")), "", "",
                                                          kSessionEventHeading, kSessionLogSeparator, "session log");
    const bool cutBack = debugLog.find("`purge-tail-") != std::string::npos ||
                         debugLog.find("`lesson-emission-empty ") != std::string::npos;
    if (cutBack) {
        EXPECT_LE(sessionRecords, handoffsAppended + t.staleEvents);
    } else {
        EXPECT_EQ(sessionRecords, handoffsAppended + t.staleEvents);
    }
}

// One session's life under load: its first events all arrive at once in a
// fresh workspace (so the bootstrap, the state file's creation and each log's
// first record race too); a second burst runs the review loop on top.
void soakOneSession(int count, int round) {
    SoakSession s(count);
    // Every eligible turn is reviewed, the budget lasts, and every event
    // leaves a debug record.
    SessionRuntimeSettings settings;
    settings.Debug = true;
    settings.ReviewFrequency = 1;
    settings.MaxReviewsPerSession = 50;
    support::writeText(sessionSettingsPath(s.root), marshalSettingsWithHelp(settings));

    Tally t;
    s.transcript.start();
    for (int burst = 0; burst < 2; ++burst) {
        SCOPED_TRACE("burst " + std::to_string(burst));
        const std::vector<SoakEvent> events = eventsOfBurst(count, round * 2 + burst, burst == 1, s.root);
        const std::vector<RunResult> results = s.burst(events);
        for (std::size_t i = 0; i < events.size(); ++i) {
            const SoakEvent& e = events[i];
            const RunResult& r = results[i];
            ASSERT_FALSE(r.timedOut) << e.name;
            EXPECT_EQ(r.status, 0) << e.name;
            // The only warning is a closeout's that did not end the review
            // cleanly (the answer did not come, or not in time).
            if (!r.err.empty()) {
                EXPECT_EQ(e.name, "Stop") << r.err;
                EXPECT_EQ(r.err.rfind("Veskari session logger [Stop] session=s1 warning: closeout aborted: ", 0), 0u)
                    << r.err;
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            }
            auto response = json::parseJson(r.out);
            ASSERT_TRUE(response && response->isObject()) << r.out;
            t.events += 1;
            if (e.stale()) {
                t.staleEvents += 1;
                if (e.name == "Stop") t.staleStops += 1;
            }
            if (e.smoke()) t.smokeStops += 1;
        }
        checkArtifacts(s, t);
        if (::testing::Test::HasFatalFailure()) return;
    }
    s.transcript.stop();

    // Whatever the bursts left, the session goes on: the next events find a
    // usable state, read the rest of the transcript and save again. (The
    // review agent's end comes first: a review the bursts left running would
    // keep the prompt out of the turn.)
    const std::string before = readText(statePath(s.root, "s1"));
    const std::string reviewAgent = R"(,"agent_id":"rev-x","agent_type":"Veskari Self Learning Agent")";
    for (const SoakEvent& e : std::vector<SoakEvent>{{"SubagentStop", reviewAgent, {}},
                                                     {"UserPromptSubmit", R"(,"prompt":"And now the lexer")", {}},
                                                     {"PreToolUse", R"(,"tool_name":"read_file")", {}}}) {
        RunResult r = s.send(e);
        EXPECT_EQ(r.err, "") << e.name;
        EXPECT_EQ(r.out, R"({"continue":true})") << e.name;
        t.events += 1;
    }
    auto after = parseState(readText(statePath(s.root, "s1")));
    ASSERT_TRUE(after);
    EXPECT_NE(readText(statePath(s.root, "s1")), before);
    EXPECT_TRUE(after->CurrentRootTurnHasPrompt);
    EXPECT_EQ(after->DebugTranscriptLastEventID,
              std::string("g").append(std::to_string(s.transcript.written.load() - 1)))
        << "the cursor reached the transcript's last line";
    checkArtifacts(s, t);
}

TEST(Soak, ManyProcessesOfOneSessionAtOnce) {
    const int count = sizeFromEnvironment("TARNWELL_SOAK_EVENTS", kDefaultBurst);
    const int rounds = sizeFromEnvironment("TARNWELL_SOAK_ROUNDS", 1);
    for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE("session " + std::to_string(round));
        soakOneSession(count, round);
    }
}

}  // namespace
}  // namespace tarnwell
