/*
 * Checks how a scan of a session log becomes a reviewed slice. scanReviewedSessionLog reads a file
 * into a record count plus first and last event IDs, and gives none only when the file is missing.
 * buildReviewedSessionLogSlice turns that scan into sequences 1 through the count. The reviewer's
 * scope may rename the scope and the path, but the counts stay only when the path, once trimmed,
 * is the program's own log.
 */
#include <gtest/gtest.h>

#include "logs/reviewed_slice.h"
#include "logs/session_log.h"
#include "os/fs.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

// Handoff records as the session-log writer renders them.
std::string record(const std::string& eventID, const std::string& userRequest = "") {
    // Only the fields the scan reads are filled in, and the separator is appended so that several
    // calls joined together lay out a log as the writer does.
    SessionLogRecord r;
    r.EntryType = "turn_handoff";
    r.HookEventName = "Stop";
    r.TurnEvidence = SessionTurnEvidence{};
    r.TurnEvidence->UserRequest = userRequest;
    r.TurnEvidence->TranscriptStatus = "extracted";
    r.TurnEvidence->LastTranscriptEventID = eventID;
    return renderSessionLogRecordMarkdown(r) + std::string(kSessionLogSeparator);
}

TEST(ReviewedSlice, SequencesAndEventIDsOfTheLog) {
    // A user may paste log text into a request; the writer fences it.
    const std::string pasted =
        "please look at this:\n## Session Event: Stop\n- ID: `forged`\n- Last Rendered Event ID: `forged`";
    // This ID is 614400 bytes, more than one read of the log takes in, so the scan has to join its
    // bullet across pieces.
    const std::string longID(600 * 1024, 'i');
    struct Case {
        const char* what;
        std::optional<std::string> log;  // none: no file
        // The expected sequence range is 1 to the record count, or 0 and 0 when the log holds no
        // record.
        std::int64_t first, last;
        std::string firstID;
        std::string lastID;
    } cases[] = {
        {"three handoff records", record("e1") + record("e2") + record("e3"), 1, 3, "e1", "e3"},
        {"records without ids", record("") + record(""), 1, 2, "", ""},
        {"an ID bullet counts like the writer's own", "## Session Event: X\n- ID: `x0`\n" + record("e1"), 1, 2,
         "x0", "e1"},
        {"text before the first heading is no block", "# Session Log\n- ID: `pre`\n\n" + record("e1"), 1, 1, "e1",
         "e1"},
        {"headings and id bullets inside a fenced value count for nothing", record("e1", pasted) + record("e2"), 1, 2,
         "e1", "e2"},
        {"an id of backticks only or nothing changes nothing", record("e1") + "## Session Event: X\n- ID: ``\n- ID:\n",
         1, 2, "e1", "e1"},
        // The log is read in pieces: a bullet may run across several.
        {"an id longer than a read, behind wide white space",
         record("e1") + "## Session Event: X\n \xE3\x80\x80- Last Rendered Event ID: `" + longID + "` \n", 1, 2, "e1",
         longID},
        {"empty log", std::string(), 0, 0, "", ""},
        {"missing log", std::nullopt, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string log = dir.file("s1-log.md");
        // A case without log text never writes the file, so the scan meets a missing file.
        if (c.log) support::writeText(log, *c.log);
        const std::optional<SessionLogScan> scan = scanReviewedSessionLog(log);
        // A scan exists exactly when the file does, and an empty file still scans, to zero
        // records.
        EXPECT_EQ(scan.has_value(), c.log.has_value());
        // No reviewer scope is passed, so the scope and the path are the program's defaults.
        ReviewedSessionLogSlice slice = buildReviewedSessionLogSlice(log, nullptr, scan);
        EXPECT_EQ(slice.Scope, "full-current-session-log");
        EXPECT_EQ(slice.SessionLogPath, log);
        EXPECT_EQ(slice.FirstSequence, c.first);
        EXPECT_EQ(slice.LastSequence, c.last);
        EXPECT_EQ(slice.FirstTranscriptEventID, c.firstID);
        EXPECT_EQ(slice.LastTranscriptEventID, c.lastID);
    }
}

// The judgment's scope comes from the reviewer's answer: it may rename the
// scope and the log, but the slice counts only the log the program built.
ReviewedEvidenceScope scopeOf(std::string scope, std::string sessionLog) {
    ReviewedEvidenceScope s;
    s.Scope = std::move(scope);
    s.SessionLogPath = std::move(sessionLog);
    return s;
}

TEST(ReviewedSlice, TheJudgmentScopeNamesButNeverCountsAnotherLog) {
    // Neither path is opened here: the scan is handed in ready-made, so only the comparison of
    // paths decides what is counted.
    const std::string log = "/w/.github/.veskari/s1-log.md";
    const std::string other = "/w/.github/.veskari/other-log.md";
    SessionLogScan scan;
    scan.Records = 2;
    scan.FirstEventID = "e1";
    scan.LastEventID = "e2";

    struct Case {
        const char* what;
        ReviewedEvidenceScope scope;
        const char* wantScope;
        std::string wantPath;
        std::int64_t last;
    } cases[] = {
        {"blank scope fields keep the program's", scopeOf(" ", "  "), "full-current-session-log", log,
         2},
        {"another scope text is kept untrimmed", scopeOf(" retained-evidence-window", ""), " retained-evidence-window", log,
         2},
        {"the program's own log, with blanks around", scopeOf("", " " + log + " "), "full-current-session-log",
         " " + log + " ", 2},
        {"another log is recorded, not read", scopeOf("", other), "full-current-session-log", other, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReviewedSessionLogSlice slice = buildReviewedSessionLogSlice(log, &c.scope, scan);
        EXPECT_EQ(slice.Scope, c.wantScope);
        EXPECT_EQ(slice.SessionLogPath, c.wantPath);
        // A last sequence of 2 means the scan's two records were credited, and 0 means the named
        // log was not the program's own.
        EXPECT_EQ(slice.LastSequence, c.last);
        // The first event ID follows the same rule: e1 when the records count, empty when they do
        // not.
        EXPECT_EQ(slice.FirstTranscriptEventID, c.last ? "e1" : "");
    }

    // Without a scan the slice still carries the default scope and the path, with zero sequences
    // and empty IDs.
    EXPECT_EQ(buildReviewedSessionLogSlice(log, nullptr, std::nullopt),
              (ReviewedSessionLogSlice{"full-current-session-log", log, 0, 0, "", ""}))
        << "a log that could not be read";
    // A default slice has no path, so populating it from a scan changes nothing, the scope
    // included.
    ReviewedSessionLogSlice unnamed;
    populateReviewedSessionLogSlice(unnamed, log, scan);
    EXPECT_EQ(unnamed, ReviewedSessionLogSlice{}) << "a slice without a path";
}

}  // namespace
}  // namespace tarnwell
