// A scripted session run through the built program: the transcript grows
// between events the way the host writes it, and the state the session ends
// with holds the turn's evidence.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "store/paths.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::readText;
using support::TempDir;
using support::writeText;

// Runs the program once with the event on standard input; its output.
std::string runEvidenceHook(const TempDir& dir, const std::string& event) {
    // The event travels through files rather than pipes. The child reads a regular file on
    // standard input, and the parent reads the response only after the child has exited.
    const std::string in = dir.file("event.json");
    const std::string out = dir.file("response.json");
    writeText(in, event);
    // The child points standard input and output at the two files and execs the binary with no
    // arguments. Exit status 127 marks a failed open or exec, and standard error is inherited.
    pid_t pid = ::fork();
    if (pid == 0) {
        int inFd = ::open(in.c_str(), O_RDONLY);
        int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (inFd < 0 || outFd < 0) ::_exit(127);
        ::dup2(inFd, 0);
        ::dup2(outFd, 1);
        ::execl(TARNWELL_BINARY, TARNWELL_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only a normal exit with status 0 passes; a signal or a nonzero status fails the check.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The response is returned even when the status check failed, so the caller's comparison still
    // reports what was written.
    return readText(out);
}

json::Value fixtureJson(const std::string& name) {
    auto v = json::parseJson(readText(std::string(TARNWELL_FIXTURES) + "/" + name));
    // On a parse failure the check fails and a default Value is returned, so the caller's
    // comparison fails instead of dereferencing nothing.
    EXPECT_TRUE(v) << name;
    return v ? *v : json::Value{};
}

struct Step {
    std::size_t transcriptLines;  // lines the host has written when the event comes
    std::string fields;           // the event's own members
};

TEST(EvidenceSession, BuildsTheTurnEvidenceFromTheTranscriptAndTheHooks) {
    TempDir dir;
    const std::string ws = dir.file("ws");
    const std::string transcript = dir.file("host/transcript.jsonl");
    const std::vector<std::string> lines =
        support::linesOf(std::string(TARNWELL_FIXTURES) + "/evidence_session.jsonl");
    // The steps' line counts index into these 17 lines, and the final Stop writes them all.
    ASSERT_EQ(lines.size(), 17u);

    const std::string readInput = R"({"filePath":"/ws/src/parser.cpp","startLine":1,"endLine":80})";
    const std::string editInput =
        R"({"filePath":"/ws/src/parser.cpp","oldString":"if (!*s) return -1;","newString":"if (!*s) return 0;"})";
    const std::vector<Step> script = {
        {1, R"("hook_event_name":"SessionStart","source":"startup")"},
        {3, R"("hook_event_name":"UserPromptSubmit","prompt":"Fix the failing parser test in src/parser.cpp","model":"gpt-5")"},
        {5, R"("hook_event_name":"PreToolUse","tool_name":"read_file","tool_use_id":"call_1","tool_input":)" + readInput},
        {6, R"("hook_event_name":"PostToolUse","tool_name":"read_file","tool_use_id":"call_1","tool_input":)" + readInput +
                R"(,"tool_response":"int parse(const char* s) {\n  if (!*s) return -1;\n  return atoi(s);\n}")"},
        {8, R"("hook_event_name":"PreToolUse","tool_name":"replace_string_in_file","tool_use_id":"call_2","tool_input":)" +
                editInput},
        {9, R"("hook_event_name":"PostToolUse","tool_name":"replace_string_in_file","tool_use_id":"call_2","tool_input":)" +
                editInput + R"(,"tool_response":"The file /ws/src/parser.cpp was edited.")"},
        {12, R"("hook_event_name":"SubagentStart","agent_id":"sub-1","agent_type":"Test Runner")"},
        {13, R"("hook_event_name":"SubagentStop","agent_id":"sub-1","agent_type":"Test Runner","stop_hook_active":false)"},
        // The review agent's own launch stays out of the evidence, and the
        // cursor moves past the transcript lines of that call.
        {15, R"("hook_event_name":"PostToolUse","tool_name":"runSubagent","tool_use_id":"call_review",)"
             R"("tool_input":{"agentName":"Veskari Self Learning Agent"},"tool_response":"no judgment")"},
        {17, R"("hook_event_name":"Stop","stop_hook_active":false)"},
    };

    std::string written;
    // Before each event the transcript is rewritten with the first transcriptLines lines, joined
    // as returned. For example, the first PreToolUse comes after five lines, its PostToolUse after
    // six.
    for (const Step& s : script) {
        written.clear();
        for (std::size_t i = 0; i < s.transcriptLines; ++i) written += lines[i];
        writeText(transcript, written);
        // The cwd and transcript path go through appendQuoted, so paths are escaped as JSON
        // strings.
        std::string event = "{" + s.fields + ",\"session_id\":\"evidence-session\",\"cwd\":";
        json::appendQuoted(event, ws);
        event += ",\"transcript_path\":";
        json::appendQuoted(event, transcript);
        event += "}";
        // Each event, the Stop included, must answer only {"continue":true}.
        EXPECT_EQ(runEvidenceHook(dir, event), R"({"continue":true})") << s.fields;
    }

    // The state is read from the file that statePath names under the canonical root for ws.
    const std::string root = canonicalVeskariRootPath(ws);
    auto saved = json::parseJson(readText(statePath(root, "evidence-session")));
    ASSERT_TRUE(saved);
    const json::Value* evidence = saved->find("turn_evidence");
    ASSERT_NE(evidence, nullptr);
    const json::Value expected = fixtureJson("evidence_session_expected.json");
    // The whole turn_evidence object must equal the fixture, and on a mismatch it is printed
    // indented.
    EXPECT_EQ(*evidence, expected) << json::toIndentedJson(*evidence);
    // The cursor stands on e17, the id expected on the transcript's last line.
    EXPECT_EQ(json::toCompactJson(*saved->find("debug_transcript_last_event_id")), R"("e17")");
    EXPECT_EQ(json::toCompactJson(*saved->find("debug_transcript_path")), "\"" + transcript + "\"");
}

// A transcript path naming a FIFO with no writer must not hold the event up.
TEST(EvidenceSession, AFifoTranscriptIsRecordedAsUnavailable) {
    TempDir dir;
    const std::string ws = dir.file("ws");
    const std::string fifo = dir.file("transcript.fifo");
    // A FIFO with no writer: opening it for reading would wait for one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // stop_hook_active true produces the loop warning expected below.
    std::string event = R"({"hook_event_name":"Stop","stop_hook_active":true,"session_id":"fifo-session","cwd":)";
    json::appendQuoted(event, ws);
    event += ",\"transcript_path\":";
    json::appendQuoted(event, fifo);
    event += "}";
    // That the call returns at all shows the program did not wait on the FIFO.
    EXPECT_EQ(runEvidenceHook(dir, event), R"({"continue":true})");
    auto saved = json::parseJson(readText(statePath(canonicalVeskariRootPath(ws), "fifo-session")));
    ASSERT_TRUE(saved);
    const json::Value* evidence = saved->find("turn_evidence");
    ASSERT_NE(evidence, nullptr);
    // The evidence must hold these four members and nothing else.
    auto expected = json::parseJson(
        R"({"loop_warnings":["Stop reported stop_hook_active=true"],)"
        R"("evidence_gaps":["Transcript evidence was unavailable: transcript_path was not a regular file."],)"
        R"("transcript_status":"unavailable","transcript_no_read_reason":"transcript_path was not a regular file"})");
    ASSERT_TRUE(expected);
    EXPECT_EQ(*evidence, *expected) << json::toCompactJson(*evidence);
}

}  // namespace
}  // namespace tarnwell
