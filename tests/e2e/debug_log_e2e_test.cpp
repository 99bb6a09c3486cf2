/*
 * Runs the built program on hook events for session s1 in a temporary workspace and checks the
 * Markdown debug log it keeps under .github/.veskari. DebugWorkspace holds the paths, rewrites the
 * settings file that turns debug logging on or off, and builds each event's JSON around the
 * workspace. recordNames reads the log back as the list of its "## Hook Debug: " titles. Each test
 * writes the settings first and then sends events one by one, because the program reads the
 * settings on each event and the log only grows as events arrive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/settings.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

// Members are initialized in declaration order, so ws, root and debugLog each build on the one
// declared before them.
struct DebugWorkspace {
    TempDir dir;
    std::string ws = dir.file("repo");
    std::string root = ws + "/.github/.veskari";
    std::string debugLog = root + "/s1-debug.md";

    // Writes the whole settings file each time with every other setting at its default, so a test
    // can switch Debug between events and the next event reads the new value.
    void setDebug(bool on) const {
        SessionRuntimeSettings settings;
        settings.Debug = on;
        support::writeText(root + "/settings.json", marshalSettingsWithHelp(settings));
    }
    support::RunResult run(std::string_view name, std::string_view extra = "",
                           const std::vector<std::string>& env = {}) const {
        // The event is built by hand from the name, the fixed session s1, the workspace as cwd and
        // a transcript path in the temp dir that need not exist. For example, run("Stop",
        // R"("stop_hook_active":false)") sends
        // {"hook_event_name":"Stop",...,"transcript_path":"...","stop_hook_active":false}.
        std::string event = R"({"hook_event_name":")" + std::string(name) + R"(","session_id":"s1","cwd":")" + ws +
                            R"(","transcript_path":")" + dir.file("transcript.jsonl") + "\"";
        if (!extra.empty()) event.append(",").append(extra);
        return support::runProgram(TARNWELL_BINARY, event + "}", env);
    }
    // The event names of the records in the log, in order.
    std::vector<std::string> recordNames() const {
        std::vector<std::string> names;
        const std::string text = support::readText(debugLog);
        const std::string title = "## Hook Debug: ";
        // Each search starts one past the last title found. A name runs to the end of its line,
        // and on a last line with no line feed the npos length makes substr take the rest of the
        // text.
        for (std::size_t pos = text.find(title); pos != std::string::npos; pos = text.find(title, pos + 1)) {
            std::size_t start = pos + title.size();
            names.push_back(text.substr(start, text.find('\n', start) - start));
        }
        return names;
    }
};

TEST(DebugLogEndToEnd, EveryHandledEventLeavesItsRecord) {
    DebugWorkspace w;
    w.setDebug(true);
    support::writeText(w.dir.file("transcript.jsonl"),
                       R"({"type":"user.message","id":"e1","data":{"content":"fix the build"}})" "\n");
    // "Notification" and the lower-case "stop" leave no record, so the expected list holds eight
    // of these ten names.
    const std::vector<std::pair<std::string, std::string>> events = {
        {"SessionStart", R"("source":"new")"},
        {"UserPromptSubmit", R"("prompt":"fix the build")"},
        {"PreToolUse", R"("tool_name":"read_file","tool_input":{"filePath":"a.md"})"},
        {"PostToolUse", R"("tool_name":"read_file","tool_response":"ok")"},
        {"PreCompact", R"("trigger":"auto")"},
        {"SubagentStart", R"("agent_id":"a1","agent_type":"Explore")"},
        {"SubagentStop", R"("agent_id":"a1","agent_type":"Explore")"},
        {"Notification", ""},
        {"stop", ""},
        {"Stop", R"("stop_hook_active":false)"},
    };
    for (const auto& [name, extra] : events) {
        support::RunResult r = w.run(name, extra);
        // Every event, recorded or not, must finish without writing to standard error.
        EXPECT_EQ(r.err, "") << name;
    }
    EXPECT_EQ(w.recordNames(), (std::vector<std::string>{"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse",
                                                         "PreCompact", "SubagentStart", "SubagentStop", "Stop"}));

    const std::string log = support::readText(w.debugLog);
    const std::string header = "# Veskari Debug Log\n\n- Format: `veskari-session-debug-log-v1`\n- Session: `s1`\n";
    // rfind at position 0 tests that the log starts with the header.
    EXPECT_EQ(log.rfind(header, 0), 0u) << log;
    // Searching from position 1 skips the opening title, so any hit would be a second header.
    EXPECT_EQ(log.find("# Veskari Debug Log", 1), std::string::npos) << "one header";
    EXPECT_NE(log.find("`veskari-session-debug-log-v1`\n- Session: `s1`\n- Workspace: `" + w.ws +
                       "`\n- Session Log: `" + w.root + "/s1-log.md`\n\n---\n\n## Hook Debug: SessionStart\n"),
              std::string::npos);
    // Every record after the first follows a separator and ends with one line feed.
    EXPECT_EQ(support::countOccurrences(log, "\n\n---\n\n## Hook Debug: "), 8u);
    // The log ends on a closing backtick and a single line feed, with no separator after the last
    // record.
    EXPECT_EQ(log.substr(log.size() - 2), "`\n");
    // The first record read the transcript; later ones found nothing new
    // behind the cursor. Every record shows the state the event left.
    EXPECT_NE(log.find("- Status: `extracted`\n"), std::string::npos);
    EXPECT_NE(log.find("- Status: `no_new_events`\n"), std::string::npos);
    EXPECT_NE(log.find("- Prompt: `fix the build`\n"), std::string::npos);
    EXPECT_NE(log.find("- Artifact Touches:\n  - `ensure-created session-log ok: " + w.root + "/s1-log.md`\n"),
              std::string::npos);
    // One snapshot for each of the eight records.
    EXPECT_EQ(support::countOccurrences(log, "- State Snapshot:\n"), 8u);
}

TEST(DebugLogEndToEnd, SwitchedOffAndOn) {
    DebugWorkspace w;
    w.setDebug(false);
    // With debug off the event creates no log file at all.
    w.run("PreToolUse");
    EXPECT_FALSE(support::exists(w.debugLog));

    w.setDebug(true);
    w.run("PreToolUse");
    w.run("PostToolUse");
    EXPECT_EQ(w.recordNames(), (std::vector<std::string>{"PreToolUse", "PostToolUse"}));

    w.setDebug(false);
    const std::string before = support::readText(w.debugLog);
    // Switched off again, a Stop leaves the existing log byte for byte as it was.
    w.run("Stop");
    EXPECT_EQ(support::readText(w.debugLog), before);
}

// The record lists every touch of the event in order, wherever it happened:
// here the logs the event created for the turn it opened, then the Stop's
// handoff.
TEST(DebugLogEndToEnd, TheRecordListsTheWholeEventsTouches) {
    DebugWorkspace w;
    w.setDebug(true);
    // A lone Stop, with the environment entry passed through to the program as given.
    support::RunResult r = w.run("Stop", "", {"VESKARI_LOGGING_ONLY_SMOKE=1"});
    ASSERT_EQ(r.err, "");
    const std::string log = support::readText(w.debugLog);
    EXPECT_NE(log.find("- Artifact Touches:\n"
                       "  - `ensure-created session-log ok: " + w.root + "/s1-log.md`\n"
                       "  - `ensure-created audit-log ok: " + w.root + "/s1-audit.md`\n"
                       "  - `append session-log ok: " + w.root + "/s1-log.md`\n"),
              std::string::npos)
        << log;
}

// With the debug log on, the events left out before the cursor are counted
// to the last: the record shows how many, though nothing else needs it;
// also when every line there names "session.start", so that none can be
// passed over unread.
TEST(DebugLogEndToEnd, CountsEveryEventLeftOutBeforeTheCursor) {
    // Each content value gets its own fresh workspace, so the two runs share no log or cursor.
    for (const std::string content : {"step", "session.start"}) {
        SCOPED_TRACE(content);
        DebugWorkspace w;
        w.setDebug(true);
        auto message = [&](int i) {
            return R"({"type":"user.message","id":"e)" + std::to_string(i) + R"(","data":{"content":")" + content +
                   "\"}}\n";
        };
        std::string lines;
        for (int i = 1; i <= 5000; ++i) lines += message(i);
        support::writeText(w.dir.file("transcript.jsonl"), lines);
        w.run("PreToolUse");  // the first 4096 events; the cursor on e4096
        w.run("PreToolUse");  // the other 904; the cursor on e5000
        // The rewrite adds e5001 behind the cursor, which gives the third event a new line to
        // read.
        support::writeText(w.dir.file("transcript.jsonl"), lines + message(5001));
        ASSERT_EQ(w.run("PreCompact").err, "");
        const std::string log = support::readText(w.debugLog);
        // Only the text from the last title on, so the checks see the PreCompact record alone.
        const std::string last = log.substr(log.rfind("## Hook Debug: "));
        EXPECT_NE(last.find("- Status: `event_limit_reached`\n"), std::string::npos) << last;
        EXPECT_NE(last.find("- Omitted Event Count: `903`\n"), std::string::npos) << last;
    }
}

TEST(DebugLogEndToEnd, FailedBootstrapStillLeavesItsRecord) {
    DebugWorkspace w;
    w.setDebug(true);
    const std::string block = "<!-- VESKARI_AUTO_MANAGED_LESSONS -->\n<!-- VESKARI_AUTO_MANAGED_END -->\n";
    // Two copies of the managed block in the instructions file make the Stop's bootstrap fail.
    support::writeText(w.ws + "/.github/copilot-instructions.md", block + block);

    support::RunResult r = w.run("Stop");
    EXPECT_NE(r.out.find(R"("decision":"block")"), std::string::npos) << r.out;
    // The first line feed must be the last character, so the warning is one line.
    ASSERT_EQ(r.err.find('\n'), r.err.size() - 1) << "one warning line: " << r.err;

    EXPECT_EQ(w.recordNames(), std::vector<std::string>{"Stop"});
    const std::string log = support::readText(w.debugLog);
    EXPECT_NE(log.find("- Error: \n\n```text\ncannot safely repair "), std::string::npos) << log;
    EXPECT_NE(log.find("  - Decision: `block`\n"), std::string::npos) << log;
    // The failed event still leaves a record, but that record has no state snapshot.
    EXPECT_EQ(log.find("State Snapshot"), std::string::npos) << log;
}

}  // namespace
}  // namespace tarnwell
