#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "evidence/transcript_reader.h"
#include "json/reader.h"
#include "json/writer.h"
#include "model/state.h"
#include "support/temp_dir.h"
#include "support/events.h"

namespace tarnwell {
namespace {

using support::TempDir;
using support::writeText;

std::string line(std::string_view type, std::string_view id, std::string_view data = R"({"x":1})") {
    std::string out = "{\"type\":\"";
    out.append(type).append("\",\"id\":\"").append(id).append("\",\"data\":").append(data).append("}\n");
    return out;
}

std::string numbered(std::string_view prefix, int i) {
    std::string out(prefix);
    out.append(std::to_string(i));
    return out;
}

// n user messages with ids e1..en.
std::string events(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += line("user.message", numbered("e", i));
    return out;
}

HookEvent eventFor(std::string_view transcriptPath) {
    HookEvent e;
    e.TranscriptPath = std::string(transcriptPath);
    return e;
}

TranscriptReadOptions lineLimit(std::int64_t limit) {
    TranscriptReadOptions o;
    o.LineLimit = limit;
    return o;
}

TranscriptCapture read(std::string_view path, std::string_view cwd = "/ws", std::string_view prevPath = "",
                            std::string_view lastID = "") {
    return readDebugTranscriptCapture(eventFor(path), cwd, prevPath, lastID);
}

std::vector<std::string> ids(const TranscriptCapture& c) {
    std::vector<std::string> out;
    for (const auto& e : c.Events) out.push_back(e.ID);
    return out;
}

TEST(TranscriptPath, ResolvesAgainstTheWorkspaceLexically) {
    struct Case {
        const char* path;
        const char* cwd;
        const char* want;    // path to open
        const char* reason;  // or the reason
    } cases[] = {
        {"/abs//dir/./t.jsonl", "", "/abs/dir/t.jsonl", ""},
        {"  /abs/t.jsonl \n", "/ws", "/abs/t.jsonl", ""},
        {"/../t.jsonl", "/ws", "/t.jsonl", ""},
        {"t.jsonl", "  ", "", "relative transcript_path cannot be resolved without cwd"},
        {"../x", "/ws", "", "relative transcript_path escapes cwd"},
        {"sub/../../ws/x", "/ws", "/ws/x", ""},
        {"sub/../../other/x", "/ws", "", "relative transcript_path escapes cwd"},
        {"sub/../x", "/ws", "/ws/x", ""},
        {".", "/ws", "/ws", ""},
        {"a/b", "/ws/", "/ws/a/b", ""},
        {"x", "rel", "rel/x", ""},
        {"../x", "rel", "", "relative transcript_path escapes cwd"},
        {"x", "../up", "../up/x", ""},
        {"../x", "../up", "", "relative transcript_path escapes cwd"},
    };
    for (const Case& c : cases) {
        ResolvedTranscriptPath r = resolveTranscriptPath(c.path, c.cwd);
        EXPECT_EQ(r.Path, c.want) << c.path << " in " << c.cwd;
        EXPECT_EQ(r.Reason, c.reason) << c.path << " in " << c.cwd;
    }
    ResolvedTranscriptPath nul = resolveTranscriptPath(std::string("t\0x", 3), "/ws");
    EXPECT_EQ(nul.Reason, "hook payload included an unsupported transcript_path");
}

TEST(TranscriptRead, ReportsWhyNothingWasRead) {
    TempDir dir;
    writeText(dir.file("ws/t.jsonl"), line("user.message", "e1"));
    writeText(dir.file("outside.jsonl"), line("user.message", "o1"));
    writeText(dir.file("ws/empty.jsonl"), "");
    writeText(dir.file("ws/plain"), "x");
    const std::string ws = dir.file("ws");
    struct Case {
        json::Value event;
        std::string cwd;
        const char* status;
        std::string reason;
    };
    auto withPath = [](json::Value v) {
        json::Value e = json::Value::makeObject();
        e.set("transcript_path", std::move(v));
        return e;
    };
    const Case cases[] = {
        {json::Value::makeObject(), ws, "missing", "hook payload did not include transcript_path"},
        {withPath(json::Value::fromString("  ")), ws, "missing", "hook payload did not include transcript_path"},
        {withPath(json::Value::fromNumber(3)), ws, "missing", "hook payload did not include transcript_path"},
        {withPath(json::Value::fromString("t.jsonl")), " ", "unsupported",
         "relative transcript_path cannot be resolved without cwd"},
        {withPath(json::Value::fromString("../outside.jsonl")), ws, "unsupported", "relative transcript_path escapes cwd"},
        {withPath(json::Value::fromString(".")), ws, "unsupported", "transcript_path was a directory"},
        {withPath(json::Value::fromString("nope.jsonl")), ws, "missing", "transcript_path did not exist"},
        {withPath(json::Value::fromString("plain/t.jsonl")), ws, "unreadable",
         "stat " + ws + "/plain/t.jsonl: Not a directory"},
        {withPath(json::Value::fromString("empty.jsonl")), ws, "empty", ""},
        {withPath(json::Value::fromString("sub/../t.jsonl")), ws, "extracted", ""},
        {withPath(json::Value::fromString(dir.file("outside.jsonl"))), ws, "extracted", ""},
    };
    for (const Case& c : cases) {
        const std::string label = json::toCompactJson(c.event);
        TranscriptCapture got = readDebugTranscriptCapture(support::eventOf(label), c.cwd, "", "");
        EXPECT_EQ(got.Status, c.status) << label;
        EXPECT_EQ(got.NoReadReason, c.reason) << label;
        EXPECT_EQ(got.MaxBytes, 268435456) << label;
        EXPECT_EQ(got.MaxEvents, 4096) << label;
        EXPECT_FALSE(got.ReadAt.empty()) << label;
        if (got.Status == "extracted") {
            EXPECT_EQ(got.Events.size(), 1u) << label;
            EXPECT_GT(got.OriginalBytes, 0) << label;
            EXPECT_EQ(got.CapturedBytes, got.OriginalBytes) << label;
        } else {
            EXPECT_EQ(got.OriginalBytes, 0) << label;
            EXPECT_EQ(got.CapturedBytes, 0) << label;
            EXPECT_TRUE(got.Events.empty()) << label;
        }
    }
}

// A FIFO, socket or device never has to reach an end of file; reading one
// would hold the agent up. Each is refused without being read, also behind a
// symbolic link, while a link to a regular file is still followed.
TEST(TranscriptRead, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sock = dir.file("sock");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    writeText(dir.file("real.jsonl"), line("user.message", "e1"));
    ASSERT_EQ(::symlink(fifo.c_str(), dir.file("to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("real.jsonl").c_str(), dir.file("to-real").c_str()), 0);

    for (std::string path : {fifo, sock, std::string("/dev/zero"), std::string("/dev/null"), dir.file("to-fifo")}) {
        TranscriptCapture c = read(path);
        EXPECT_EQ(c.Status, "unsupported") << path;
        EXPECT_EQ(c.NoReadReason, "transcript_path was not a regular file") << path;
        EXPECT_EQ(c.OriginalBytes, 0) << path;
    }
    TranscriptCapture linked = read(dir.file("to-real"));
    EXPECT_EQ(linked.Status, "extracted");
    EXPECT_EQ(ids(linked), std::vector<std::string>{"e1"});
    ::close(fd);
}

TEST(TranscriptRead, KeepsTheEventsAfterTheCursorAndMovesIt) {
    TempDir dir;
    const std::string path = dir.file("t.jsonl");
    writeText(path, line("session.start", "e0", R"({"producer":"p"})") + line("assistant.turn_start", "e1") +
                        "{\"type\":\"other\",\"id\":\"x\"}\n\n" + line("tool.execution_start", "e2"));
    State st;
    TranscriptCapture first = read(path, "/ws", st.DebugTranscriptPath, st.DebugTranscriptLastEventID);
    EXPECT_EQ(first.Status, "extracted");
    EXPECT_EQ(ids(first), (std::vector<std::string>{"e0", "e1", "e2"}));
    const std::map<std::string, std::int64_t> counts = {
        {"assistant.turn_start", 1}, {"session.start", 1}, {"tool.execution_start", 1}};
    EXPECT_EQ(first.EventCounts, counts);
    updateDebugTranscriptCursor(st, first);
    EXPECT_EQ(st.DebugTranscriptPath, path);
    EXPECT_EQ(st.DebugTranscriptLastEventID, "e2");

    TranscriptCapture again = read(path, "/ws", st.DebugTranscriptPath, st.DebugTranscriptLastEventID);
    EXPECT_EQ(again.Status, "no_new_events");
    EXPECT_TRUE(again.Events.empty());
    EXPECT_TRUE(again.EventCounts.empty());
    EXPECT_EQ(again.CapturedBytes, again.OriginalBytes);
    updateDebugTranscriptCursor(st, again);
    EXPECT_EQ(st.DebugTranscriptLastEventID, "e2");
    // Runtime details come from a start line before the cursor too.
    ASSERT_TRUE(again.RuntimeDebug);
    EXPECT_EQ(again.RuntimeDebug->Producer, "p");

    // Another transcript path does not use the cursor.
    const std::string other = dir.file("other.jsonl");
    writeText(other, events(1, 2));
    TranscriptCapture moved = read(other, "/ws", st.DebugTranscriptPath, st.DebugTranscriptLastEventID);
    EXPECT_EQ(ids(moved), (std::vector<std::string>{"e1", "e2"}));
    updateDebugTranscriptCursor(st, moved);
    EXPECT_EQ(st.DebugTranscriptPath, other);
}

TEST(TranscriptRead, WorksOffABacklogAtTheEventLimit) {
    TempDir dir;
    const std::string path = dir.file("t.jsonl");
    writeText(path, events(1, 5000));
    State st;
    TranscriptCapture first = read(path, "/ws", "", "");
    EXPECT_EQ(first.Status, "event_limit_reached");
    EXPECT_EQ(first.Events.size(), 4096u);
    EXPECT_EQ(first.OmittedEventCount, 904);
    EXPECT_EQ(first.NoReadReason, "transcript exceeded configured event render limit");
    updateDebugTranscriptCursor(st, first);
    EXPECT_EQ(st.DebugTranscriptLastEventID, "e4096");

    TranscriptCapture rest = read(path, "/ws", st.DebugTranscriptPath, st.DebugTranscriptLastEventID);
    EXPECT_EQ(rest.Status, "extracted");
    EXPECT_EQ(rest.Events.size(), 904u);
    EXPECT_EQ(rest.Events.front().ID, "e4097");
    EXPECT_EQ(rest.OmittedEventCount, 0);
    EXPECT_EQ(rest.NoReadReason, "");
}

TEST(TranscriptRead, CursorFoundLateOrNotAtAll) {
    TempDir dir;
    const std::string path = dir.file("t.jsonl");
    writeText(path, events(1, 5010));
    struct Case {
        const char* lastID;
        const char* status;
        std::size_t kept;
        const char* firstID;
        std::int64_t omitted;
        const char* reason;
    } cases[] = {
        // Found after 5000 events: the 904 that did not fit before it stay counted.
        {"e5001", "event_limit_reached", 9, "e5002", 904, ""},
        {"e5010", "no_new_events", 0, "", 913, ""},
        {"e99999", "cursor_missing", 4096, "e1", 914,
         "previous debug transcript cursor was not found before the configured event render limit"},
        {" e5001", "cursor_missing", 4096, "e1", 914,
         "previous debug transcript cursor was not found before the configured event render limit"},
    };
    for (const Case& c : cases) {
        TranscriptCapture got = read(path, "/ws", path, c.lastID);
        EXPECT_EQ(got.Status, c.status) << c.lastID;
        EXPECT_EQ(got.Events.size(), c.kept) << c.lastID;
        if (!got.Events.empty()) {
            EXPECT_EQ(got.Events.front().ID, c.firstID) << c.lastID;
        }
        EXPECT_EQ(got.OmittedEventCount, c.omitted) << c.lastID;
        EXPECT_EQ(got.NoReadReason, c.reason) << c.lastID;
    }

    const std::string small = dir.file("small.jsonl");
    writeText(small, events(1, 3));
    TranscriptCapture missing = read(small, "/ws", small, "gone");
    EXPECT_EQ(missing.Status, "cursor_missing");
    EXPECT_EQ(ids(missing), (std::vector<std::string>{"e1", "e2", "e3"}));
    EXPECT_EQ(missing.NoReadReason, "");

    const std::string none = dir.file("none.jsonl");
    writeText(none, "{\"type\":\"other\",\"id\":\"x\"}\n");
    EXPECT_EQ(read(none, "/ws", none, "gone").Status, "empty");
}

// Events before the cursor are held as text and built only when the cursor
// turns out missing; the result must equal a read that built them at once.
TEST(TranscriptRead, MissingCursorGivesTheSameEventsAsAFirstRead) {
    TempDir dir;
    const std::string path = dir.file("t.jsonl");
    const std::string bigContent(1100000, 'b');  // longer than one held chunk: built at once
    writeText(path, line("session.start", "s1", R"({"producer":"first"})") +
                        line("user.message", "u1", R"({"content":"hello","attachments":["a"]})") +
                        line("assistant.message", "a1",
                             R"({"content":"c","toolRequests":[{"toolCallId":"c1","name":"read_file","arguments":{"filePath":"/x"}}]})") +
                        line("tool.execution_complete", "b1", "{\"result\":\"" + bigContent + "\"}") +
                        "{\"type\":\"user.message\",\"id\":\"o1\",\"data\":{\"content\":\"" + std::string(300, 'o') +
                        "\"}}\n" + line("session.start", "s2", R"({"producer":"second"})") +
                        line("assistant.turn_end", "t1", R"({"turnId":"1"})"));
    TranscriptCapture fresh = readDebugTranscriptCapture(eventFor(path), "/ws", "", "", lineLimit(200));
    TranscriptCapture missing = readDebugTranscriptCapture(eventFor(path), "/ws", path, "zz", lineLimit(200));
    EXPECT_EQ(missing.Status, "cursor_missing");
    EXPECT_EQ(fresh.Status, "extracted_with_oversized_events");
    EXPECT_EQ(missing.Events, fresh.Events);
    EXPECT_EQ(ids(missing), (std::vector<std::string>{"s1", "u1", "a1", "b1", "o1", "s2", "t1"}));
    ASSERT_TRUE(missing.RuntimeDebug);
    EXPECT_EQ(missing.RuntimeDebug->Producer, "second");
    EXPECT_EQ(missing.RuntimeDebug, fresh.RuntimeDebug);

    TranscriptCapture freshFull = read(path);
    TranscriptCapture missingFull = read(path, "/ws", path, "zz");
    EXPECT_EQ(missingFull.Events, freshFull.Events);
    ASSERT_TRUE(missingFull.Events[3].Data);
    EXPECT_EQ(missingFull.Events[3].Data->ResultSummary.string.size(), 4096u + 15u);
}

TEST(TranscriptRead, LinesOverTheLimitAreSummarizedByTheirScannedType) {
    TempDir dir;
    const std::string path = dir.file("t.jsonl");
    // With a limit of 64 bytes a line of 64 bytes with its line feed is read
    // normally, one of 65 is oversized.
    std::string fits = R"({"type":"user.message","id":"fit","data":{"content":"x"}})";
    fits.insert(fits.size() - 3, std::string(63 - fits.size(), 'x'));
    ASSERT_EQ(fits.size() + 1, 64u);
    std::string over = fits;
    over.insert(over.size() - 3, "y");
    std::replace(over.begin(), over.end(), 'f', 'o');  // id "oit"
    writeText(path, fits + "\n" + over + "\n" +
                        R"({"type":"session.info","id":"dropped","data":{"pad":"................................."}})" + "\n" +
                        R"({"id":"no-type","data":{"pad":"..................................................."}})" +
                        "\r\n" + line("assistant.turn_end", "last").substr(0, 56));
    TranscriptCapture c = readDebugTranscriptCapture(eventFor(path), "/ws", "", "", lineLimit(64));
    EXPECT_EQ(c.Status, "extracted_with_oversized_events");
    EXPECT_EQ(c.MaxBytes, 64);
    ASSERT_EQ(ids(c), (std::vector<std::string>{"fit", "oit", "no-type", "last"}));
    EXPECT_FALSE(c.Events[0].Oversized);
    ASSERT_TRUE(c.Events[1].Oversized);
    EXPECT_EQ(c.Events[1].Oversized->ObservedBytes, 65);
    EXPECT_EQ(c.Events[1].Type, "user.message");
    EXPECT_EQ(c.Events[2].Type, "unknown");
    EXPECT_EQ(c.CapturedBytes, c.OriginalBytes);

    // The oversized status wins over an event limit that was also reached.
    std::string many;
    for (int i = 0; i < 4100; ++i) many += line("user.message", numbered("m", i), "{}");
    writeText(path, R"({"type":"user.message","id":"big","data":{"content":")" + std::string(100, 'z') + "\"}}\n" + many);
    TranscriptCapture both = readDebugTranscriptCapture(eventFor(path), "/ws", "", "", lineLimit(64));
    EXPECT_EQ(both.Status, "extracted_with_oversized_events");
    EXPECT_EQ(both.OmittedEventCount, 5);
    EXPECT_EQ(both.NoReadReason, "transcript exceeded configured event render limit");
}

TEST(TranscriptRead, CursorMovesOnlyToALastEventWithAnId) {
    TempDir dir;
    const std::string path = dir.file("t.jsonl");
    writeText(path, events(1, 2) + R"({"type":"user.message","data":{"content":"no id"}})" + "\n");
    State st;
    TranscriptCapture c = read(path);
    updateDebugTranscriptCursor(st, c);
    EXPECT_EQ(st.DebugTranscriptLastEventID, "");
    EXPECT_EQ(read(path, "/ws", st.DebugTranscriptPath, st.DebugTranscriptLastEventID).Events.size(), 3u);
}

TEST(TranscriptRead, PathWithBlanksIsOpenedTrimmedAndMatchesTheCursor) {
    TempDir dir;
    const std::string path = dir.file("t.jsonl");
    writeText(path, events(1, 3));
    TranscriptCapture c = read("  " + path + " ", "/ws", path, "e2");
    EXPECT_EQ(c.Path, "  " + path + " ");
    EXPECT_EQ(c.Status, "extracted");
    EXPECT_EQ(ids(c), std::vector<std::string>{"e3"});
}

// Lines arrive in pieces through the fixed buffer; the reader hands them
// back whole, without their line ends, and counts every byte. A line over
// the limit that runs past the buffer is not held: it comes with the fields
// its kept bytes hold, found as they were read.
TEST(TranscriptLineReader, ReadsLinesAcrossTheBufferAndTheLimit) {
    TempDir dir;
    const std::string path = dir.file("lines");
    const std::string head = R"({"type":"user.message","id":"in","data":")";
    const std::string tail = R"(","timestamp":"beyond the limit"})";
    const std::string longLine = head + std::string(100000 - head.size(), 'L') + std::string(100000, 'M') + tail;
    writeText(path, "a\r\n\nbb\r\r\n" + longLine + "\n" + std::string(70, 'o') + "\nlast");
    auto file = fs::openForReading(path);
    ASSERT_TRUE(file);
    TranscriptLineReader reader{*file};
    struct Want {
        std::string kept;
        std::int64_t observed;
        bool oversized;
        std::optional<UndecodedLineFields> fields;
        std::int64_t limit = 1000;
    } wants[] = {
        {"a", 3, false, std::nullopt},
        {"", 1, false, std::nullopt},
        {"bb", 5, false, std::nullopt},
        {"", static_cast<std::int64_t>(longLine.size()) + 1, true,
         UndecodedLineFields{"user.message", "in", "", ""}, 100000},
        {std::string(70, 'o'), 71, false, std::nullopt},
        {"last", 4, false, std::nullopt},
    };
    for (const Want& w : wants) {
        auto got = readDebugTranscriptLine(reader, w.limit);
        ASSERT_TRUE(got);
        ASSERT_TRUE(*got);
        EXPECT_EQ((*got)->Kept, w.kept);
        EXPECT_EQ((*got)->ObservedBytes, w.observed);
        EXPECT_EQ((*got)->Oversized, w.oversized);
        EXPECT_EQ((*got)->Fields, w.fields);
    }
    auto end = readDebugTranscriptLine(reader, 1000);
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);
}

// Before a cursor, a line longer than the buffer is searched as it is read
// and, over the limit or not, passed over without being held unless what
// its kept bytes hold may matter; one that may matter and is over the limit
// is judged by its fields, still not held.
TEST(TranscriptLineReader, PassesLongLinesBeforeTheCursorUnlessTheyMayMatter) {
    const std::string filler(150000, 'f');
    const std::string idFirst = R"({"id":"cur","type":"user.message","data":")" + filler + "\"}\n";
    const std::string idLast = R"({"type":"user.message","data":")" + filler + R"(","id":"cur"})" "\n";
    const std::string noID = R"({"type":"user.message","id":"x","data":")" + filler + "\"}\n";
    struct Case {
        const char* name;
        const std::string& line;
        std::int64_t limit;
        bool passed;
        std::optional<UndecodedLineFields> fields;
        bool held;
    } cases[] = {
        {"over the limit, nothing in it matters", noID, 100000, true, std::nullopt, false},
        {"over the limit, what matters beyond it", idLast, 100000, true, std::nullopt, false},
        {"over the limit, what matters within it", idFirst, 100000, false,
         UndecodedLineFields{"user.message", "cur", "", ""}, false},
        {"under the limit, what matters in it", idLast, kTranscriptLineLimit, false, std::nullopt, true},
        {"under the limit, nothing in it matters", noID, kTranscriptLineLimit, true, std::nullopt, false},
    };
    TempDir dir;
    const std::string path = dir.file("lines");
    std::string text;
    for (const Case& c : cases) text += c.line;
    writeText(path, text);
    auto file = fs::openForReading(path);
    ASSERT_TRUE(file);
    TranscriptLineReader reader{*file};
    const BeforeCursorSearch search("cur");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = readDebugTranscriptLine(reader, c.limit, &search);
        ASSERT_TRUE(got && *got);
        EXPECT_EQ((*got)->Passed, c.passed);
        EXPECT_EQ((*got)->Fields, c.fields);
        EXPECT_EQ((*got)->Kept.size(), c.held ? c.line.size() - 1 : 0);
        EXPECT_EQ((*got)->ObservedBytes, static_cast<std::int64_t>(c.line.size()));
    }
}

TEST(TranscriptLineReader, ReportsAFailedRead) {
    TempDir dir;
    const std::string path = dir.file("w");
    writeText(path, "x\n");
    fs::ReadableFile file;
    file.path = path;
    file.fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(file.fd, 0);
    TranscriptLineReader reader{file};
    auto got = readDebugTranscriptLine(reader, 100);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "read " + path + ": Bad file descriptor");
}

// Kept and dropped lines of every kind: invalid, blank, CRLF, untyped,
// runtime details.
std::string mixed(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) {
        switch (i % 7) {
            case 0:
                out += line("assistant.message", numbered("a", i),
                            R"({"content":"answer","toolRequests":[{"toolCallId":"c","name":"read_file"}]})");
                break;
            case 1: out += "not json\n"; break;
            case 2: {
                std::string crlf = line("tool.execution_complete", numbered("t", i), R"({"success":true})");
                crlf.pop_back();
                out += crlf + "\r\n";
                break;
            }
            case 3: out += line("session.info", numbered("i", i)); break;
            case 4:
                out += "\n";  // a blank line
                out += line("user.message", numbered("u", i), R"({"content":"question"})");
                break;
            case 5: out += line("session.start", numbered("s", i), "{\"producer\":\"p" + std::to_string(i) + "\"}"); break;
            default: out += R"({"id":"x","data":{}})" "\n"; break;
        }
    }
    return out;
}


// The capture of the text read with the shortcut before the cursor is the
// one of a read that decodes every line; where only whether any event was
// omitted needs knowing, it differs from it in nothing else.
void expectShortcutMatchesFullRead(const std::string& text, std::string_view cursor,
                                   std::int64_t limit = kTranscriptLineLimit) {
    TempDir dir;
    const std::string path = dir.file("t.jsonl");
    writeText(path, text);
    auto readWith = [&](bool shortcut, OmittedCount omitted) {
        TranscriptReadOptions o = lineLimit(limit);
        o.Shortcut = shortcut;
        o.Omitted = omitted;
        TranscriptCapture c = readDebugTranscriptCapture(eventFor(path), "/ws", path, cursor, o);
        c.ReadAt.clear();
        return c;
    };
    const TranscriptCapture full = readWith(false, OmittedCount::Exact);
    EXPECT_FALSE(full.Events.empty());
    EXPECT_EQ(readWith(true, OmittedCount::Exact), full);
    TranscriptCapture any = readWith(true, OmittedCount::AnyIsEnough);
    EXPECT_EQ(any.OmittedEventCount > 0, full.OmittedEventCount > 0);
    EXPECT_LE(any.OmittedEventCount, full.OmittedEventCount);
    any.OmittedEventCount = full.OmittedEventCount;
    EXPECT_EQ(any, full);
}

// Before the cursor only the lines that may matter are decoded; the capture
// is the one of a read that decodes every line, also where an escape, an
// odd id or a missing cursor defeats the shortcut.
TEST(TranscriptShortcut, MatchesTheReadThatDecodesEveryLine) {
    const std::string cur = line("user.message", "cur", R"({"content":"here"})");
    const std::string start = line("session.start", "s0", R"({"producer":"before","vscodeVersion":"1.0"})");
    std::string escapedStart = line("session.start", "s1", R"({"producer":"escaped"})");
    escapedStart.replace(escapedStart.find("session.start"), 13, "session\\u002estart");
    std::string escapedCursor = cur;
    escapedCursor.replace(escapedCursor.find("\"cur\""), 5, "\"c\\u0075r\"");
    const std::string curStart = line("session.start", "cur", R"({"producer":"at","vscodeVersion":"1.9"})");
    const std::string huge = line("tool.execution_complete", "huge", "{\"result\":\"" + std::string(200000, 'h') + "\"}");
    struct Case {
        const char* name;
        std::string text;
        std::string cursor = "cur";
        std::int64_t lineLimit = kTranscriptLineLimit;
    } cases[] = {
        {"cursor near the end", start + mixed(1, 60) + cur + mixed(61, 70)},
        {"cursor on the first line", cur + mixed(1, 60)},
        {"cursor twice, the first counts", mixed(1, 20) + cur + mixed(21, 40) + cur + mixed(41, 60)},
        {"runtime details on the cursor line", mixed(1, 40) + curStart + events(1, 5)},
        {"after a line longer than the read buffer", mixed(1, 10) + huge + mixed(11, 20) + cur + mixed(21, 30)},
        {"after a line over the limit", mixed(1, 10) + huge + mixed(11, 20) + cur + mixed(21, 30), "cur", 1000},
        {"the id inside an earlier line's text", line("user.message", "u", R"({"content":"cur"})") + cur + events(1, 3)},
        {"cursor id spelled with an escape, then plainly", mixed(1, 20) + escapedCursor + events(1, 3) + cur + events(4, 5)},
        {"runtime type spelled with an escape", mixed(1, 20) + escapedStart + events(1, 5) + cur + events(6, 8)},
        {"an id with a slash, escaped, then plainly",
         mixed(1, 10) + line("user.message", "a\\/b") + events(1, 3) + line("user.message", "a/b") + events(4, 5),
         "a/b"},
        {"an id with a replaced byte, then as written",
         mixed(1, 10) + line("user.message", "x\xFFy") + events(1, 3) + line("user.message", "x\xEF\xBF\xBDy") +
             events(4, 5),
         "x\xEF\xBF\xBDy"},
        {"cursor missing", start + mixed(1, 40), "zz"},
        {"more lines before it than the event limit", events(1, 4200) + cur + events(4201, 4205)},
        {"oversized lines before it", mixed(1, 20) + line("user.message", "big", "{\"content\":\"" +
                                                             std::string(300, 'b') + "\"}") + cur + mixed(21, 25),
         "cur", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectShortcutMatchesFullRead(c.text, c.cursor, c.lineLimit);
    }
}

// More lines than the event limit before the cursor: every line is then
// decoded, and, once more events than are held are met and only whether one
// was left out needs knowing, the rest passed over again; the lines passed
// before are read again and sifted when what they hold is asked for. Kept
// events, runtime details, escapes, lines over the limit and lines longer
// than the read buffer on every side of those turns.
TEST(TranscriptShortcut, ManyLinesBeforeTheCursor) {
    const int limit = static_cast<int>(kTranscriptEventLimit);
    const std::string cur = line("user.message", "cur", R"({"content":"here"})");
    std::string dropped;  // lines that are no events
    for (int i = 0; i < limit; ++i) dropped += line("session.info", numbered("i", i));
    const std::string start = line("session.start", "s9", R"({"producer":"late","vscodeVersion":"2.0"})");
    std::string escapedStart = line("session.start", "s8", R"({"producer":"escaped"})");
    escapedStart.replace(escapedStart.find("session.start"), 13, "session\\u002estart");
    const std::string longLine =
        line("tool.execution_complete", "long", "{\"result\":\"" + std::string(150000, 'l') + "\"}");
    const std::string big = line("user.message", "big", "{\"content\":\"" + std::string(300, 'b') + "\"}");
    struct Case {
        const char* name;
        std::string text;
        std::int64_t lineLimit = kTranscriptLineLimit;
    } cases[] = {
        {"exactly the limit of events, many lines", dropped + events(1, limit) + cur + events(1, 3)},
        {"one event beyond it among many lines", dropped + events(0, limit) + cur + events(1, 3)},
        {"some beyond it, runtime details after them",
         events(1, limit + 500) + start + mixed(1, 50) + escapedStart + events(1, 20) + cur + events(21, 23)},
        {"more beyond it than are held, runtime details after them",
         events(1, 2 * limit + 500) + start + mixed(1, 50) + escapedStart + events(1, 20) + cur + events(21, 23)},
        {"lines longer than the read buffer on both sides of the sift",
         longLine + events(1, limit - 2) + longLine + events(1, 300) + longLine + cur + events(1, 2)},
        {"lines over the limit on both sides",
         mixed(1, 10) + big + events(1, limit) + big + events(1, 10) + cur + events(11, 12),
         200},
        {"lines over the limit and longer than the read buffer on both sides",
         mixed(1, 10) + longLine + events(1, limit) + longLine + events(1, 10) + cur + events(11, 12), 100000},
        {"the cursor missing after lines over the limit and longer than the read buffer",
         longLine + mixed(1, 10) + longLine + events(1, 10), 100000},
        {"the cursor missing after thousands of events", mixed(1, 9000) + start},
        {"the cursor missing after more events than are held twice over", mixed(1, 16000) + start},
        {"the cursor missing after fewer lines than the limit", dropped.substr(0, dropped.size() / 2) + events(1, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view cursor = c.text.find(cur) == std::string::npos ? "gone" : "cur";
        expectShortcutMatchesFullRead(c.text, cursor, c.lineLimit);
    }
}

// Every line before the cursor may matter (each names "session.start", or
// holds an escape that may spell one of its characters), so none is passed
// over: the events past the first ones held are counted all the same, as in
// a transcript of plain lines, whether the cursor comes or not and whether
// a blank line stands among them.
TEST(TranscriptShortcut, EventsBeyondTheLimitAreCountedWhenEveryLineMayMatter) {
    const int limit = static_cast<int>(kTranscriptEventLimit);
    auto transcript = [](int count, std::string_view content, bool blank, bool cursor) {
        std::string out;
        for (int i = 1; i <= count; ++i) {
            out += line("user.message", numbered("m", i),
                        "{\"content\":\"" + std::string(content) + " " + std::to_string(i) + "\"}");
            if (blank && i == count / 2) out += "\n";
        }
        if (cursor) out += line("user.message", "cur", R"({"content":"here"})");
        return out + line("user.message", "after", R"({"content":"later"})");
    };
    struct Case {
        int count;
        bool blank;
        bool cursor;
    };
    std::vector<Case> cases;
    for (int count : {limit + 1, 5000}) {
        for (bool blank : {false, true}) {
            for (bool cursor : {true, false}) cases.push_back({count, blank, cursor});
        }
    }
    const std::string mayMatter[] = {"session.start", "\\ud83d\\ude00"};
    for (const Case& c : cases) {
        for (const std::string& content : mayMatter) {
            for (OmittedCount omitted : {OmittedCount::Exact, OmittedCount::AnyIsEnough}) {
                SCOPED_TRACE(std::to_string(c.count) + " events, " + content + (c.blank ? ", a blank line" : "") +
                             (c.cursor ? ", cursor present" : ", cursor gone") +
                             (omitted == OmittedCount::Exact ? ", counted exactly" : ", any is enough"));
                TempDir dir;
                auto readOf = [&](std::string_view name, std::string_view text) {
                    const std::string path = dir.file(name);
                    writeText(path, text);
                    TranscriptReadOptions o;
                    o.Omitted = omitted;
                    return readDebugTranscriptCapture(eventFor(path), "/ws", path, "cur", o);
                };
                const TranscriptCapture got = readOf("matter.jsonl", transcript(c.count, content, c.blank, c.cursor));
                const TranscriptCapture plain = readOf("plain.jsonl", transcript(c.count, "step", c.blank, c.cursor));
                std::vector<std::string> kept;
                std::int64_t omittedEvents = c.count - limit;
                if (c.cursor) {
                    EXPECT_EQ(got.Status, "event_limit_reached");
                    EXPECT_EQ(got.NoReadReason, "");
                    kept = {"after"};
                } else {
                    EXPECT_EQ(got.Status, "cursor_missing");
                    EXPECT_EQ(got.NoReadReason,
                              "previous debug transcript cursor was not found before the configured event render limit");
                    for (int i = 1; i <= limit; ++i) kept.push_back(numbered("m", i));
                    omittedEvents += 1;  // the event after, too
                }
                EXPECT_EQ(ids(got), kept);
                if (omitted == OmittedCount::Exact) {
                    EXPECT_EQ(got.OmittedEventCount, omittedEvents);
                } else {
                    EXPECT_GT(got.OmittedEventCount, 0);
                    EXPECT_LE(got.OmittedEventCount, omittedEvents);
                }
                EXPECT_EQ(got.Status, plain.Status);
                EXPECT_EQ(got.NoReadReason, plain.NoReadReason);
                EXPECT_EQ(ids(got), ids(plain));
                if (omitted == OmittedCount::Exact) {
                    EXPECT_EQ(got.OmittedEventCount, plain.OmittedEventCount);
                }
                State st;
                updateDebugTranscriptCursor(st, got);
                EXPECT_EQ(st.DebugTranscriptLastEventID, kept.back());
            }
        }
        expectShortcutMatchesFullRead(transcript(c.count, "session.start", c.blank, c.cursor), "cur");
    }
}

// Event lines, then blank lines, making up exactly `size` bytes.
std::string fillTo(std::size_t size) {
    std::string out;
    for (int i = 1; out.size() + 200 < size; ++i) out += line("user.message", numbered("f", i), R"({"content":"fill"})");
    return out + std::string(size - out.size(), '\n');
}

// Whole lines are passed over a read buffer at a time; what may matter lies
// across a buffer's edge here, cut at each place around its first bytes,
// and the lines before the cursor come to the event limit exactly and one
// beyond it, spread over several buffers.
TEST(TranscriptShortcut, LinesAcrossTheReadBufferMatchTheFullRead) {
    const std::string id = "cursor-id";
    const std::string cur = line("user.message", id, R"({"content":"here"})");
    struct Special {
        const char* name;
        std::string text;
        std::string needle;
    } specials[] = {
        {"cursor", cur, id},
        {"runtime details", line("session.start", "s", R"({"producer":"edge"})"), "session.start"},
        {"cursor spelled with an escape", line("assistant.turn_start", "curs\\u006fr-id"), "\\u"},
    };
    struct Case {
        std::string name;
        std::string text;
    };
    std::vector<Case> cases;
    for (const Special& sp : specials) {
        const std::size_t at = sp.text.find(sp.needle);
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, sp.needle.size() - 1, sp.needle.size()}) {
            // The needle's first `cut` bytes end the first buffer.
            // A second cursor line tells whether the first one was found.
            cases.push_back({std::string(sp.name) + ", cut after " + std::to_string(cut),
                             fillTo(kTranscriptReadBuffer - at - cut) + sp.text + events(1, 3) + cur + events(4, 5)});
        }
    }
    const int limit = static_cast<int>(kTranscriptEventLimit);
    cases.push_back({"the limit of lines before it", events(1, limit) + cur + events(1, 2)});
    cases.push_back({"one line beyond the limit", events(0, limit) + cur + events(1, 2)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectShortcutMatchesFullRead(c.text, id);
    }
}

// A line longer than the read buffer before the cursor is searched while its
// end is looked for, a buffer at a time, and held only when it may matter.
// What matters lies across the edge of two of its reads here, cut at each
// place around its first bytes, after a long line that is passed over.
TEST(TranscriptShortcut, LongLinesAreSearchedAcrossTheirReads) {
    const std::string id = "cursor-id";
    const std::string cur = line("user.message", id, R"({"content":"here"})");
    const std::string passed = line("user.message", "long", "{\"content\":\"" + std::string(150000, 'p') + "\"}");
    struct Special {
        const char* name;
        std::string type;  // written after the line's long data
        std::string needle;
    } specials[] = {
        {"runtime details", "session.start", "session.start"},
        {"runtime details spelled with an escape", "session\\u002estart", "\\u"},
    };
    for (const Special& sp : specials) {
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, sp.needle.size() - 1, sp.needle.size()}) {
            SCOPED_TRACE(std::string(sp.name) + ", cut after " + std::to_string(cut));
            const std::string head = R"({"data":{"vscodeVersion":"1.0","producer":")";
            const std::string middle = R"("},"id":"s","type":")";
            const std::size_t at = sp.type.find(sp.needle);
            // The needle's first `cut` bytes end a read: the file is read a
            // buffer at a time from its start.
            const std::size_t edge = 4 * kTranscriptReadBuffer;
            const std::string runtime = head + std::string(edge - cut - at - middle.size() - head.size() -
                                                               passed.size(), 'q') +
                                        middle + sp.type + "\"}\n";
            ASSERT_EQ(passed.size() + runtime.find(sp.needle) + cut, edge);
            expectShortcutMatchesFullRead(passed + runtime + events(1, 3) + cur + events(4, 5), id);
        }
    }
}

// An escape matters only when it may spell a character of the cursor's id
// or of "session.start"; the lines it is in are decoded, the others passed,
// and the capture stays the one of a read decoding every line.
TEST(TranscriptShortcut, OnlyEscapesOfTheirCharactersMayHideTheCursorOrRuntime) {
    struct Filter {
        std::string text;
        std::string id;
        bool matters;
    } filters[] = {
        {R"({"content":"2\u003e\u00261"})", "cur", false},
        {R"({"id":"c\u0075r"})", "cur", true},
        {R"({"type":"session\u002Estart"})", "cur", true},
        {R"({"id":"\u00e9vt"})", "\xC3\xA9vt", true},
        {R"({"content":"caf\u00e9"})", "cur", false},
        {R"({"id":"x\ud83d\ude00"})", "cur", true},
        {R"({"content":"\u12"})", "cur", true},
        {R"({"content":"\uzzzz"})", "cur", true},
        {R"({"content":"a\\u0063"})", "cur", true},  // not an escape, taken as one
    };
    for (const Filter& f : filters) EXPECT_EQ(mayMatterBeforeCursor(f.text, f.id), f.matters) << f.text;

    const std::string harmless = line("user.message", "h", R"({"content":"make 2\u003e\u00261 | tail"})");
    std::string escapedStart = line("session.start", "s", R"({"producer":"p"})");
    escapedStart.replace(escapedStart.find(".start"), 1, "\\u002E");
    struct Case {
        const char* name;
        std::string text;
        std::string cursor;
    } cases[] = {
        {"escapes of other characters", harmless + events(1, 5) + harmless + line("user.message", "cur") + events(6, 8),
         "cur"},
        {"a non-ASCII id spelled with an escape, then plainly",
         harmless + line("user.message", "\\u00e9vt") + events(1, 3) + line("user.message", "\xC3\xA9vt") + events(4, 5),
         "\xC3\xA9vt"},
        {"an id beyond the first plane spelled as a pair, then plainly",
         harmless + line("user.message", "x\\ud83d\\ude00") + events(1, 3) + line("user.message", "x\xF0\x9F\x98\x80") +
             events(4, 5),
         "x\xF0\x9F\x98\x80"},
        {"runtime type with an upper-case escape",
         harmless + escapedStart + events(1, 3) + line("user.message", "cur") + events(4, 5),
         "cur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectShortcutMatchesFullRead(c.text, c.cursor);
    }
}

// Blank lines are passed a run at a time, before and after the cursor, in
// every way of reading what precedes it: the capture is the one of the same
// transcript without them, save the bytes read, which are all of the file.
// Runs cross the read buffer's edge, a blank line outlasts the buffer, and
// lines with content begin with blanks.
TEST(TranscriptBlankLines, ArePassedAsIfAbsent) {
    const int limit = static_cast<int>(kTranscriptEventLimit);
    const std::string cur = line("user.message", "cur", R"({"content":"here"})");
    const std::string blanks[] = {"\n", "\r\n", " \t\n", "\n\n\n", " \v\f\r\n", "\n \n"};
    // Longer than the read buffer: a run of them, and one blank line.
    const std::string longBlanks[] = {std::string(70000, '\n'), std::string(70000, ' ') + "\n"};
    struct Case {
        const char* name;
        std::string text;
        std::string cursor;
        OmittedCount omitted = OmittedCount::Exact;
    } cases[] = {
        {"no cursor", mixed(1, 40), ""},
        {"a cursor near the end", mixed(1, 60) + cur + mixed(61, 70), "cur"},
        {"more lines before the cursor than the event limit", events(1, limit + 20) + cur + events(1, 5), "cur"},
        {"and only whether one was left out matters", events(1, limit + 20) + cur + events(1, 5), "cur",
         OmittedCount::AnyIsEnough},
        {"a cursor that never comes", mixed(1, 40), "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same lines with blank ones between them, and blanks in front
        // of some lines with content.
        std::string spread;
        std::size_t at = 0;
        for (std::size_t n = 0; at < c.text.size(); ++n) {
            const std::size_t end = c.text.find('\n', at) + 1;
            if (n % 3 == 0) spread += blanks[(n / 3) % std::size(blanks)];
            if (n == 4 || n == 31) spread += longBlanks[n % 2];
            if (n % 5 == 1) spread += "  \t";
            spread.append(c.text, at, end - at);
            at = end;
        }
        spread += std::string(3 * kTranscriptReadBuffer, '\n');
        TempDir dir;
        const std::string plainPath = dir.file("plain.jsonl");
        const std::string spreadPath = dir.file("spread.jsonl");
        writeText(plainPath, c.text);
        writeText(spreadPath, spread);
        auto readAt = [&](const std::string& path) {
            TranscriptReadOptions o;
            o.Omitted = c.omitted;
            TranscriptCapture capture =
                readDebugTranscriptCapture(eventFor(path), "/ws", c.cursor.empty() ? "" : path, c.cursor, o);
            capture.ReadAt.clear();
            capture.Path.clear();
            return capture;
        };
        const TranscriptCapture plain = readAt(plainPath);
        TranscriptCapture got = readAt(spreadPath);
        EXPECT_FALSE(plain.Events.empty());
        EXPECT_EQ(got.CapturedBytes, static_cast<std::int64_t>(spread.size()));
        EXPECT_EQ(got.OriginalBytes, static_cast<std::int64_t>(spread.size()));
        got.CapturedBytes = plain.CapturedBytes;
        got.OriginalBytes = plain.OriginalBytes;
        if (c.omitted == OmittedCount::AnyIsEnough) {
            // Counted only until the first one.
            EXPECT_EQ(got.OmittedEventCount > 0, plain.OmittedEventCount > 0);
            got.OmittedEventCount = plain.OmittedEventCount;
        }
        EXPECT_EQ(got, plain);
    }
}

// Blank lines are passed up to the line that holds any other byte, whatever
// byte that is and wherever it stands among them: at the start, in the
// middle or at the end of the bytes looked at together, or alone after
// them, with the run starting anywhere in the buffer.
TEST(TranscriptBlankLines, StopAtTheLineOfAnyOtherByte) {
    const std::string run = std::string(" \r\n\t\v\f\n\n") + "       \n" + std::string(5, '\n') + "\r\r\n";
    std::string blanks;
    while (blanks.size() < 200) blanks += run;
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    TempDir dir;
    const std::string path = dir.file("blanks");
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE("byte " + std::to_string(byte));
        // The byte at each place of a run of blank lines, each run closed by
        // a line with content.
        std::string text;
        for (std::size_t at = 0; at < 150; ++at) {
            const std::size_t start = text.size();
            text += blanks;
            text[start + at] = static_cast<char>(byte);
            text += "{}\n";
        }
        writeText(path, text);
        auto file = fs::openForReading(path);
        ASSERT_TRUE(file);
        TranscriptLineReader reader{*file};
        for (;;) {
            const auto from = static_cast<std::size_t>(reader.position);
            auto passed = passBlankLines(reader, kTranscriptLineLimit);
            ASSERT_TRUE(passed);
            // Up to the line feed before the first byte that is no blank.
            std::size_t want = from;
            const std::size_t content = text.find_first_not_of(kBlanks, from);
            const std::size_t feed = text.rfind('\n', content == std::string::npos ? text.size() : content);
            if (feed != std::string::npos && feed >= from) want = feed + 1;
            ASSERT_EQ(reader.position, static_cast<std::int64_t>(want)) << "from " << from;
            ASSERT_EQ(*passed, static_cast<std::int64_t>(want - from));
            auto line = readDebugTranscriptLine(reader, kTranscriptLineLimit);
            ASSERT_TRUE(line);
            if (!*line) break;
        }
        EXPECT_EQ(reader.position, static_cast<std::int64_t>(text.size()));
    }
}

TEST(TranscriptShortcut, WhatMayMatterBeforeTheCursor) {
    EXPECT_TRUE(mayMatterBeforeCursor(R"({"type":"user.message","id":"cur"})", "cur"));
    EXPECT_TRUE(mayMatterBeforeCursor(R"({"type":"session.start","id":"x"})", "cur"));
    EXPECT_TRUE(mayMatterBeforeCursor(R"({"type":"user.message","id":"c\u0075r"})", "cur"));
    EXPECT_FALSE(mayMatterBeforeCursor(R"({"type":"user.message","id":"x","data":{"content":"a\nb"}})", "cur"));
    for (std::string_view id : {"", "a/b", "a\"b", "a\\b", "a\nb", "x\xEF\xBF\xBDy"}) EXPECT_FALSE(cursorIDIsPlain(id)) << id;
    EXPECT_TRUE(cursorIDIsPlain("evt-42:9f.ab_\xC3\xA9"));
}

}  // namespace
}  // namespace tarnwell
