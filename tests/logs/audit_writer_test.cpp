/*
 * Tests how audit records are rendered to Markdown and appended to a log file.
 * renderAuditRecordMarkdown gives one record block; the expected texts fix which bullets and
 * sections appear for each combination of set and unset fields. Rendered values must not create a
 * second record heading when the text is split again. appendAuditRecordMarkdown writes the log
 * header only into an empty or blank file and a separator otherwise. On failure it leaves the
 * directory unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "logs/audit_writer.h"
#include "markdown/reader.h"
#include "markdown/writer.h"
#include "os/fs.h"
#include "support/temp_dir.h"

namespace tarnwell {
namespace {

using support::TempDir;

// A closeout abort with no judgment whose slice has both sequences at 0. Per the expected text,
// the writer then leaves out both sequence bullets and keeps the event ids.
AuditRecord abortRecord() {
    AuditRecord r;
    r.TS = "2026-03-01T10:00:00Z";
    r.EntryType = "audit_closeout_abort";
    r.SessionID = "s1";
    r.SessionLogPath = "/ws/.github/.veskari/s1-log.md";
    r.CloseoutStatus = "missing";
    r.CloseoutReason = "no judgment was captured";
    r.ExpectedRootTurnID = "turn-00002";
    r.ObservedRootTurnID = "turn-00001";
    r.ReviewedSessionLogSlice = ReviewedSessionLogSlice{
        .Scope = "full-current-session-log",
        .SessionLogPath = "/ws/.github/.veskari/s1-log.md",
        .FirstSequence = 0,
        .LastSequence = 0,
        .FirstTranscriptEventID = "e1",
        .LastTranscriptEventID = "e9",
    };
    return r;
}

TEST(AuditWriter, RecordForms) {
    // With no session log, slice, turns or judgment, only the five top bullets are written.
    AuditRecord staleSkip;
    staleSkip.TS = "2026-03-01T10:00:00Z";
    staleSkip.EntryType = "audit_closeout_abort";
    staleSkip.SessionID = "s1";
    staleSkip.CloseoutStatus = "skipped";
    staleSkip.CloseoutReason = "binary out of date";

    AuditRecord noLessons = abortRecord();
    noLessons.EntryType = "audit_judgment";
    noLessons.CloseoutStatus = "accepted";
    noLessons.CloseoutReason.clear();
    // Without a slice there is no Reviewed Session Log Slice section; the turns and log path still
    // come from abortRecord.
    noLessons.ReviewedSessionLogSlice.reset();
    noLessons.Judgment = Judgment{};
    noLessons.Judgment->RootTurnID = "turn-00002";
    noLessons.Judgment->Disposition = "skip";
    noLessons.Judgment->PlainLanguageReason = "nothing to learn";
    // A follow-up with only a route writes only a Route bullet; an empty Status is left out.
    noLessons.Judgment->HostFollowUp = HostFollowUp{};
    noLessons.Judgment->HostFollowUp->Route = "none";
    // An empty evidence scope still writes its six flags, each as false, and nothing else.
    noLessons.Judgment->ReviewedEvidenceScope = ReviewedEvidenceScope{};
    noLessons.Judgment->SemanticEvaluation = JudgmentSemanticEvaluation{};
    // The blank pair is dropped. The pair with only evidence writes an empty Signal bullet with a
    // trailing blank, and the label with no evidence writes no Evidence line.
    noLessons.Judgment->SemanticEvaluation->Signals = {{"", ""}, {"", "only evidence"}, {"x", ""}};

    struct Case {
        const char* what;
        AuditRecord record;
        const char* want;
    } cases[] = {
        {"out-of-date skip: no slice, no judgment, no turns", staleSkip,
         "## Veskari Audit Judgment\n\n"
         "- Time: `2026-03-01T10:00:00Z`\n"
         "- Entry Type: `audit_closeout_abort`\n"
         "- Session: `s1`\n"
         "- Closeout Status: `skipped`\n"
         "- Closeout Reason: `binary out of date`\n"},
        {"abort with a slice whose first sequence is 0", abortRecord(),
         "## Veskari Audit Judgment\n\n"
         "- Time: `2026-03-01T10:00:00Z`\n"
         "- Entry Type: `audit_closeout_abort`\n"
         "- Session: `s1`\n"
         "- Session Log: `/ws/.github/.veskari/s1-log.md`\n"
         "- Closeout Status: `missing`\n"
         "- Closeout Reason: `no judgment was captured`\n"
         "- Expected Turn: `turn-00002`\n"
         "- Observed Turn: `turn-00001`\n"
         "\n"
         "### Reviewed Session Log Slice\n"
         "- Scope: `full-current-session-log`\n"
         "- Session Log: `/ws/.github/.veskari/s1-log.md`\n"
         "- First Transcript Event ID: `e1`\n"
         "- Last Transcript Event ID: `e9`\n"},
        {"judgment without lessons, a follow-up without status, flags all false", noLessons,
         "## Veskari Audit Judgment\n\n"
         "- Time: `2026-03-01T10:00:00Z`\n"
         "- Entry Type: `audit_judgment`\n"
         "- Session: `s1`\n"
         "- Session Log: `/ws/.github/.veskari/s1-log.md`\n"
         "- Closeout Status: `accepted`\n"
         "- Expected Turn: `turn-00002`\n"
         "- Observed Turn: `turn-00001`\n"
         "- Turn: `turn-00002`\n"
         "- Disposition: `skip`\n"
         "- Plain Language Reason: `nothing to learn`\n"
         "\n"
         "### Judgment Summary\n"
         "- Disposition: `skip`\n"
         "- Plain Language Reason: `nothing to learn`\n"
         "\n"
         "### Semantic Evaluation\n"
         "- Signals:\n"
         "  - Signal: \n"
         "    - Evidence: `only evidence`\n"
         "  - Signal: `x`\n"
         "\n"
         "### Reviewed Evidence Scope\n"
         "- Includes Event History: `false`\n"
         "- Includes Prior Same Session Judgments: `false`\n"
         "- User Facing Log Read Prompted: `false`\n"
         "- Tool Based Review Used: `false`\n"
         "- Self-Learning Execution Logged: `false`\n"
         "- Unavoidable Post-Boundary Evidence Excluded: `false`\n"
         "\n"
         "### Potential Lessons\n"
         "- Status: `none`\n"
         "\n"
         "### Host Follow-Up\n"
         "- Route: `none`\n"},
    };
    // Each case's full text must match exactly, down to blank lines.
    for (const auto& c : cases) EXPECT_EQ(renderAuditRecordMarkdown(c.record), c.want) << c.what;
}

TEST(AuditWriter, LessonsAreNumberedWithAnEmptyLineAfterEach) {
    std::vector<PotentialLesson> lessons(2);
    lessons[0].Lesson = "Read first.";
    lessons[0].Decision = "selected";
    lessons[0].EvaluationScores = LessonEvaluationScores{};
    lessons[0].EvaluationScores->Verdict = "keep";
    lessons[1].Lesson = "Test after.";
    lessons[1].RefinesExistingLesson = "Run tests.";
    lessons[1].TargetAsset = ".github/copilot-instructions.md";
    AuditRecord r;
    r.Judgment = Judgment{};
    r.Judgment->PotentialLessons = lessons;
    r.Judgment->AssetEvolution = AssetEvolution{};
    r.Judgment->AssetEvolution->Decision = "applied";
    const std::string text = renderAuditRecordMarkdown(r);
    const std::size_t from = text.find("### Potential Lessons");
    ASSERT_NE(from, std::string::npos) << text;
    // The scores block and the lesson each end with an empty line, so two come between the
    // lessons. Lesson 2 has no decision and writes no Decision bullet.
    EXPECT_EQ(text.substr(from, text.find("### Asset Evolution") - from),
              "### Potential Lessons\n"
              "#### Potential Lesson 1\n"
              "- Lesson: `Read first.`\n"
              "- Decision: `selected`\n"
              "##### Evaluation Scores\n"
              "- Verdict: `keep`\n"
              "\n"
              "\n"
              "#### Potential Lesson 2\n"
              "- Lesson: `Test after.`\n"
              "- Refines Existing Lesson: `Run tests.`\n"
              "- Target Asset: `.github/copilot-instructions.md`\n"
              "\n");
}

// Values come from the reviewer's answer: none of them may open a record of
// its own when the log is split on the record heading again.
TEST(AuditWriter, NoValueForgesARecordHeading) {
    AuditRecord r = abortRecord();
    r.EntryType = "audit_judgment";
    r.Judgment = Judgment{};
    r.Judgment->Disposition = "record\n## Veskari Audit Judgment\n- Session: `other`";
    r.Judgment->Summary = "## Veskari Audit Judgment";
    r.Judgment->RawPayload = "## Veskari Audit Judgment\n- Disposition: `skip`\n```\n## Veskari Audit Judgment\n```";
    r.Judgment->Telemetry = JudgmentTelemetry{};
    r.Judgment->Telemetry->ValidationDiagnostics = {"a\n## Veskari Audit Judgment"};
    r.CloseoutReason = "x\n\n## Veskari Audit Judgment";
    const std::string text = renderAuditRecordMarkdown(r);
    // Splitting on the record heading must find exactly one block: the record's own heading.
    EXPECT_EQ(splitMarkdownBlocks(text, kAuditJudgmentHeading).size(), 1u) << text;
    // A one-line value has its newlines folded to blanks. The heading's blank after "##" becomes a
    // no-break space, and backticks become single quotes so the value's code span stays closed.
    EXPECT_NE(text.find("- Disposition: `record ##\xC2\xA0Veskari Audit Judgment - Session: 'other'`"),
              std::string::npos)
        << text;
}

TEST(AuditWriter, HeaderOnceThenSeparators) {
    TempDir dir;
    const std::string path = dir.file("deep/s1-audit.md");
    AuditRecord first = abortRecord();
    first.ReviewedSessionLogSlice.reset();
    AuditRecord second = first;
    second.SessionID = "other";

    ASSERT_TRUE(appendAuditRecordMarkdown(path, first));
    ASSERT_TRUE(appendAuditRecordMarkdown(path, second));
    const std::string body1 = renderAuditRecordMarkdown(first);
    const std::string body2 = renderAuditRecordMarkdown(second);
    // The header carries the first record's session and log. The second record, of another
    // session, gets only a separator.
    EXPECT_EQ(support::readText(path),
              "# Veskari Audit Log\n\n"
              "- Format: `veskari-session-audit-log-v1`\n"
              "- Session: `s1`\n"
              "- Session Log: `/ws/.github/.veskari/s1-log.md`\n"
              "\n---\n\n" +
                  body1 + "\n---\n\n" + body2);

    // A file of white space only counts as empty; the header then leaves out
    // what is blank.
    struct Case {
        const char* what;
        std::string existing;
        bool header;
    } cases[] = {
        {"empty", "", true},
        {"white space, an ideographic space among it", " \n\t\xE3\x80\x80\n", true},
        {"content after blanks", "\n\nx", false},
    };
    // A blank session and no log path leave only the Format bullet in the header.
    AuditRecord noSession = first;
    noSession.SessionID = " ";
    noSession.SessionLogPath.clear();
    for (const auto& c : cases) {
        // Overwrites the log each round, so each case starts from its own content.
        support::writeText(path, c.existing);
        ASSERT_TRUE(appendAuditRecordMarkdown(path, noSession)) << c.what;
        const std::string want =
            c.existing + (c.header ? "# Veskari Audit Log\n\n- Format: `veskari-session-audit-log-v1`\n\n---\n\n"
                                   : "\n---\n\n") +
            renderAuditRecordMarkdown(noSession);
        EXPECT_EQ(support::readText(path), want) << c.what;
    }
}

TEST(AuditWriter, FailuresWriteNothing) {
    TempDir dir;
    support::writeText(dir.file("file"), "");
    // The parent path is a regular file, so the log cannot be created.
    EXPECT_FALSE(appendAuditRecordMarkdown(dir.file("file/s1-audit.md"), abortRecord())) << "folder is a file";
    ASSERT_TRUE(fs::makeDirectories(dir.file("s1-audit.md")));
    EXPECT_FALSE(appendAuditRecordMarkdown(dir.file("s1-audit.md"), abortRecord())) << "log is a folder";
    ASSERT_EQ(::mkfifo(dir.file("s2-audit.md").c_str(), 0600), 0);
    // The FIFO is refused at once rather than blocking the append.
    EXPECT_FALSE(appendAuditRecordMarkdown(dir.file("s2-audit.md"), abortRecord())) << "log is a FIFO: no wait";
    // Nothing new appears: no file under "file", and the folder and the FIFO are left as they
    // were.
    EXPECT_EQ(support::listTree(dir.path), "file\ns1-audit.md\ns2-audit.md\n");
}

}  // namespace
}  // namespace tarnwell
