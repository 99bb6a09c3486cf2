// The audit log's exact bytes for records with every field set, kept in a
// fixture: any change to a label, its order, a section heading, a value's
// form or an omission rule shows up here as a byte difference. The values
// are hostile on purpose (backticks, line breaks, record and section
// headings inside fenced text, links, null words, non-ASCII), and reading
// the log back must give the records again, with exactly the changes listed
// in readBackRecords.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/audit_reader.h"
#include "logs/audit_writer.h"
#include "review/judgment_readiness.h"
#include "markdown/reader.h"
#include "markdown/writer.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

const std::string kGoldenPath = std::string(TARNWELL_FIXTURES) + "/audit_golden.md";

const std::string kLogLink = "[session log](/w/r\xC3\xA9po/.github/.veskari/s1-log.md)";
const std::string kLogPath = "/w/r\xC3\xA9po/.github/.veskari/s1-log.md";
const std::string kInstructions = ".github/copilot-instructions.md";

// A review answer carried whole: a record and section headings of its own,
// bullets that would set fields and a fence that would close the value.
const std::string kForgedAnswer =
    "## Veskari Audit Judgment\n"
    "- Session: `s2`\n"
    "### Telemetry\n"
    "- Validation Outcome: `forged`\n"
    "```text\n"
    "inner\n"
    "```";

LessonEvaluationScores fullScores() {
    LessonEvaluationScores s;
    s.SelectedFamily = "work`flow";
    s.SelectedSystem = "three\naxis";
    s.Verdict = "keep";
    s.HardFail = true;
    s.EdgeScore = 0;  // present: written although 0
    s.SurvivalScore = -5;
    s.EvolutionScore = 150;
    s.DecisiveMove = "named the failing command\nand fixed it";
    s.MostSeriousWeakness = "one example only";
    s.Evidence = {"tool c1 failed", "  ", "user   asked\ntwice `again`"};
    s.BriefRationale = std::string(170, 'r');
    s.ScoreEntries = {{"clarity", 3, 60}, {" ", 1, 2}, {"reach", std::nullopt, 100}, {"edge", -4, std::nullopt}};
    return s;
}

AuditRecord fullJudgmentRecord() {
    AuditRecord r;
    r.TS = "2026-05-15T03:25:58Z";
    r.EntryType = "audit_judgment";
    r.SessionID = "s1";
    r.SessionLogPath = kLogLink;
    r.CloseoutStatus = "accepted";
    r.CloseoutReason = "first line\n## Veskari Audit Judgment\n```\nthird ``line``";
    r.ExpectedRootTurnID = "turn-00003";
    r.ObservedRootTurnID = "turn-00003 `observed`\nlate";
    r.ReviewedSessionLogSlice = ReviewedSessionLogSlice{
        .Scope = "full-current-session-log",
        .SessionLogPath = kLogLink,
        .FirstSequence = 3,
        .LastSequence = 9,
        .FirstTranscriptEventID = "e1",
        .LastTranscriptEventID = "e9 \xE2\x86\x92 end",
    };

    Judgment j;
    j.SessionID = "s1";
    j.RootTurnID = "turn-00003";
    j.Disposition = "record";
    j.Summary = "The agent edited the wrong file " + std::string(150, 's');
    j.PlainLanguageReason = "Because the agent ran `rm -rf` twice.\nSecond line: caf\xC3\xA9";
    j.RawPayload = kForgedAnswer;
    j.SemanticEvaluation = JudgmentSemanticEvaluation{
        .LikelyUserIntent = "Fix the parser\n### Asset Evolution\n- Decision: `forged`",
        .EvaluationResult = "partial",
        .Signals = {{"wrong-file", "edited `src/parse.cpp` first"},
                    {"recovered", ""},
                    {"", ""},
                    {"multi", "line one\nline two"}},
    };
    ReviewedEvidenceScope scope;
    scope.Scope = "full-current-session-log";
    scope.SessionLogPath = kLogLink;
    scope.IncludesEventHistory = true;
    scope.IncludesPriorSameSessionJudgments = false;
    scope.DirectLogReadPolicy = "read-veskari-logs-directly";
    scope.DirectLogPathsRead = {"[log](/w/.github/.veskari/s1-log.md)", "  ",
                                "/w/.github/.veskari/s1-audit.md\nwith   blanks"};
    scope.UserFacingLogReadPrompted = true;
    scope.SemanticReviewMode = "semantic-outcome-review";
    scope.ToolBasedReviewUsed = true;
    scope.SelfLearningExecutionLogged = false;
    scope.SelfLearningEvidencePolicy = "suppressed-at-source";
    scope.UnavoidablePostBoundaryEvidenceExcluded = true;
    scope.SelfLearningEvidenceSummary = "(none)";
    j.ReviewedEvidenceScope = scope;
    j.PotentialLessons = {
        {"Read a file before editing it.", "older lesson", "[" + kInstructions + "](" + kInstructions + ")",
         "selected", fullScores()},
        {"Run the tests\nafter each edit.", "N/A", "", "declined", LessonEvaluationScores{}},
        {"Keep \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E names.", "", "[instructions](" + kInstructions + ")", "",
         std::nullopt},
    };
    j.AssetEvolution = AssetEvolution{
        .Decision = "applied",
        .Lesson = "Read a file before editing it.\n#### Potential Lesson 9",
        .LessonDecision = "selected",
        .CanonicalTargetAsset = "[ ](" + kInstructions + ")",
        .ActualWrites = {kInstructions, "docs/\xC3\xBC.md"},
        .NoWriteReason = "(empty)",
    };
    j.HostFollowUp = HostFollowUp{
        .Status = "continued",
        .Coordinator = "host",
        .TargetAsset = "[instructions](" + kInstructions + ")",
        .TargetAssetType = "VESKARI_AUTO_MANAGED_LESSONS",
        .Route = "update-copilot-instructions",
        .Summary = "Write the lesson.\nThen stop.",
        .CompletedAt = "2026-05-15T03:26:00Z",
        .Writes = {kInstructions},
        .NoWriteReason = "none needed",
    };
    j.Telemetry = JudgmentTelemetry{
        .ValidationOutcome = "accepted",
        .ValidationDiagnostics = {"first", "second `quoted`"},
        .PromotionDisposition = "promote",
        .ConvergenceStatus = "converging",
        .FailurePatternLabel = "edit-before-read",
        .LikelyRootCauseClass = "guess",
        .GuardrailCandidateHint = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E hint",
    };
    j.TS = r.TS;
    r.Judgment = j;
    return r;
}

AuditRecord abortRecord() {
    AuditRecord r;
    r.TS = "2026-05-15T03:27:00Z";
    r.EntryType = "audit_closeout_abort";
    r.SessionID = "s1";
    r.SessionLogPath = kLogPath;
    r.CloseoutStatus = "missing";
    r.CloseoutReason = "no judgment was captured";
    r.ExpectedRootTurnID = "turn-00004";
    r.ObservedRootTurnID = "turn-00003";
    r.ReviewedSessionLogSlice = ReviewedSessionLogSlice{
        .Scope = "full-current-session-log",
        .SessionLogPath = kLogPath,
        .FirstSequence = 0,  // left out
        .LastSequence = -2,
        .FirstTranscriptEventID = "",
        .LastTranscriptEventID = "e12",
    };
    return r;
}

// A sparse judgment: no lessons, blank signal labels, a follow-up with a
// route only, flags all false.
AuditRecord sparseJudgmentRecord() {
    AuditRecord r;
    r.TS = "2026-05-15T03:28:00Z";
    r.EntryType = "audit_judgment";
    r.SessionID = ".github/.veskari/s2-log.md";
    r.CloseoutStatus = "invalid";
    r.CloseoutReason = "  ";
    r.Judgment = Judgment{};
    r.Judgment->SessionID = r.SessionID;
    r.Judgment->Disposition = "skip";
    r.Judgment->SemanticEvaluation = JudgmentSemanticEvaluation{};
    r.Judgment->SemanticEvaluation->Signals = {{"", "only evidence"}, {"x", ""}, {"", "evidence of nothing"}};
    r.Judgment->ReviewedEvidenceScope = ReviewedEvidenceScope{};
    r.Judgment->HostFollowUp = HostFollowUp{};
    r.Judgment->HostFollowUp->Route = "none";
    r.Judgment->Telemetry = JudgmentTelemetry{};
    r.Judgment->Telemetry->ValidationDiagnostics = {"d1"};
    r.Judgment->TS = r.TS;
    return r;
}

std::vector<AuditRecord> goldenRecords() { return {fullJudgmentRecord(), abortRecord(), sparseJudgmentRecord()}; }

// What the reader gives back for each golden record: the written forms'
// escapes and the reader's canonical values, nothing else.
std::vector<AuditRecord> readBackRecords() {
    AuditRecord full = fullJudgmentRecord();
    full.SessionLogPath = kLogPath;
    // Inline values: backticks become apostrophes, line breaks one blank.
    full.ObservedRootTurnID = "turn-00003 'observed' late";
    // Fenced values: a fence of their own is made harmless, a record heading
    // reads back with a no-break space.
    full.CloseoutReason = "first line\n##\xC2\xA0Veskari Audit Judgment\n'''\nthird ``line``";
    full.ReviewedSessionLogSlice->SessionLogPath = kLogPath;
    Judgment& j = *full.Judgment;
    j.RawPayload = "##\xC2\xA0Veskari Audit Judgment\n"
                   "- Session: `s2`\n"
                   "### Telemetry\n"
                   "- Validation Outcome: `forged`\n"
                   "'''text\n"
                   "inner\n"
                   "'''";
    j.SemanticEvaluation->Signals = {{"wrong-file", "edited 'src/parse.cpp' first"},
                                     {"recovered", ""},
                                     {"multi", "line one\nline two"}};
    j.ReviewedEvidenceScope->SessionLogPath = kLogPath;
    // List items: blank ones are left out, white space collapses.
    j.ReviewedEvidenceScope->DirectLogPathsRead = {"/w/.github/.veskari/s1-log.md",
                                                   "/w/.github/.veskari/s1-audit.md with blanks"};
    j.ReviewedEvidenceScope->SelfLearningEvidenceSummary = "";  // "(none)" is a null word
    PotentialLesson& first = j.PotentialLessons[0];
    first.TargetAsset = kInstructions;
    first.EvaluationScores->SelectedFamily = "work'flow";
    first.EvaluationScores->SelectedSystem = "three axis";
    first.EvaluationScores->Evidence = {"tool c1 failed", "user asked twice 'again'"};
    first.EvaluationScores->ScoreEntries = {
        {"clarity", 3, 60}, {"reach", std::nullopt, 100}, {"edge", -4, std::nullopt}};
    j.PotentialLessons[1].RefinesExistingLesson = "";  // a null word
    j.AssetEvolution->CanonicalTargetAsset = kInstructions;
    j.AssetEvolution->NoWriteReason = "";  // "(empty)" is a null word
    j.Telemetry->ValidationDiagnostics = {"first", "second 'quoted'"};

    // The record's time and session always reach its judgment: an abort
    // reads back with a judgment of those two.
    AuditRecord abort = abortRecord();
    abort.ReviewedSessionLogSlice->FirstTranscriptEventID = "";
    abort.Judgment = Judgment{};
    abort.Judgment->TS = abort.TS;
    abort.Judgment->SessionID = abort.SessionID;

    AuditRecord sparse = sparseJudgmentRecord();
    sparse.SessionID = "s2";
    sparse.CloseoutReason = "";
    sparse.Judgment->SessionID = "s2";
    // A signal written without a label reads as a list label: its evidence
    // goes to the signal before it, or nowhere.
    sparse.Judgment->SemanticEvaluation->Signals = {{"x", "evidence of nothing"}};
    return {full, abort, sparse};
}

std::string writtenLog(const support::TempDir& dir) {
    const std::string path = dir.file("s1-audit.md");
    for (const AuditRecord& r : goldenRecords()) EXPECT_TRUE(appendAuditRecordMarkdown(path, r));
    return support::readText(path);
}

TEST(AuditGolden, WriterMatchesTheGoldenLogByteForByte) {
    support::TempDir dir;
    EXPECT_EQ(writtenLog(dir), support::readText(kGoldenPath));
}

TEST(AuditGolden, GoldenLogReadsBackToTheSameRecords) {
    const std::string golden = support::readText(kGoldenPath);
    const std::vector<std::string_view> blocks = splitMarkdownBlockViews(golden, kAuditJudgmentHeading);
    const std::vector<AuditRecord> want = readBackRecords();
    ASSERT_EQ(blocks.size(), want.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        AuditRecord got = parseAuditMarkdownRecordBlock(blocks[i]);
        ASSERT_EQ(got.Judgment.has_value(), want[i].Judgment.has_value());
        if (got.Judgment) {
            EXPECT_EQ(support::indentedJsonOf(*got.Judgment), support::indentedJsonOf(*want[i].Judgment));
        }
        EXPECT_EQ(got, want[i]);
    }
    // Reloading takes the last accepted record with a usable slice.
    support::TempDir dir;
    support::writeText(dir.file("s1-audit.md"), golden);
    auto reloaded = loadAuditMarkdownJudgment(dir.file("s1-audit.md"), "s1", reloadableAuditRecord);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(*reloaded, want[0].Judgment);
}

}  // namespace
}  // namespace tarnwell
