/*
 * Tests the reading side of the audit log. It parses a reviewer's Markdown answer into an
 * AuditRecord and its Judgment, picks the latest record of a session, and reloads a judgment from
 * a log file on disk. kFullAnswer and fullAnswerJudgment form a pair: each variant edits the text
 * and applies the matching edit to the expected judgment. Judgments are compared through their
 * indented JSON, so any differing field shows in the failure. The round-trip and reload tests
 * write records with the writer functions and read them back, so they also hold the writer's
 * output to the reader's rules.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "json/record_writer.h"
#include "json/writer.h"
#include "logs/audit_reader.h"
#include "logs/audit_writer.h"
#include "os/fs.h"
#include "review/judgment_readiness.h"
#include "support/temp_dir.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::TempDir;

// The judgment as the state file would hold it: every field that differs
// shows up in the failure message.
std::string judgmentText(const std::optional<Judgment>& j) {
    // An absent judgment prints as "none", so a present-versus-absent mismatch reads as plainly as
    // a field mismatch.
    return j ? support::indentedJsonOf(*j) : "none";
}

// A chosen record always carries a judgment: no record reads as none.
std::string judgmentText(const std::optional<AuditRecord>& r) {
    // An absent record and a record whose Judgment is empty both print as "none", so this helper
    // cannot tell those two apart.
    return judgmentText(r ? r->Judgment : std::nullopt);
}

// A complete answer of the review subagent, with prose around it, every
// section, quoting variants and a fenced value.
const std::string kFullAnswer = R"(I reviewed the session log and the instructions file.

## Veskari Audit Judgment

- Time: `2026-03-01T10:00:00Z`
- Entry Type: `audit_judgment`
- Session: [session log](.github/.veskari/s1-log.md)
- Session Log: `.github/.veskari/s1-log.md`
- Turn: `turn-00002`
- Disposition: `queue`
- Plain Language Reason: `The agent guessed a path.`

### Judgment Summary
- Disposition: `record`
- Summary:

```text
The agent edited the wrong file
and had to redo the change.
```
- Plain Language Reason: The agent guessed a path instead of reading it.

### Semantic Evaluation
- Likely User Intent: `Fix the parser test`
- Evaluation Result: `partial`
- Signals:
  - Signal: `wrong-file`
    - Evidence: `edited src/parse.cpp first`
  - Signal: `recovered`

### Reviewed Evidence Scope
- Scope: `full-current-session-log`
- Session Log: [log](/ws/.github/.veskari/s1-log.md)
- Includes Event History: `true`
- Includes Prior Same Session Judgments: `false`
- Direct Log Read Policy: `read-veskari-logs-directly`
- Direct Log Paths Read:
  - `/ws/.github/.veskari/s1-log.md`
  - [audit](/ws/.github/.veskari/s1-audit.md)
- User Facing Log Read Prompted: `false`
- Semantic Review Mode: `semantic-outcome-review`
- Tool Based Review Used: `TRUE`
- Self-Learning Execution Logged: `no`
- Self-Learning Evidence Policy: `suppressed-at-source`
- Unavoidable Post-Boundary Evidence Excluded: `true`
- Self-Learning Evidence Summary: `(none)`

### Potential Lessons

#### Potential Lesson 1
- Lesson: `Read a file before editing it.`
- Refines Existing Lesson: `n/a`
- Target Asset: [.github/copilot-instructions.md](.github/copilot-instructions.md)
- Decision: `selected`

##### Evaluation Scores
- Selected Family: `workflow`
- Verdict: `keep`
- Hard Fail: `false`
- Edge Score: `80%`
- Survival Score: 65 %
- Evidence:
  - `edit before read`
- Score Entries:
  - `name=edge; score=4; score_percent=80`
- Brief Rationale: `cheap and general`

#### Potential Lesson 2
- Text: `Run the tests after each edit.`
- Target Asset: [instructions](.github/copilot-instructions.md)
- Decision: `declined`

### Asset Evolution
- Decision: `applied`
- Lesson: `Read a file before editing it.`
- Lesson Decision: `selected`
- Canonical Target Asset: `.github/copilot-instructions.md`
- Actual Writes:
  - `.github/copilot-instructions.md`

### Host Follow-Up
- Status: `continued`
- Coordinator: `host`
- Target Asset: `.github/copilot-instructions.md`
- Target Asset Type: `VESKARI_AUTO_MANAGED_LESSONS`
- Route: `update-copilot-instructions`
- Summary: `Write the lesson.`
- Writes:
  - `.github/copilot-instructions.md`

### Telemetry
- Validation Outcome: `pending`
- Validation Diagnostics:
  - `first`
- Validation Diagnostics: `second`
- Failure Pattern Label: `edit-before-read`

Please write the selected lesson into the managed block.
)";

// The judgment kFullAnswer must give for session s1. Each field here shows how the reader resolves
// the text: which bullet wins, how quotes and links are stripped, and how values are converted.
Judgment fullAnswerJudgment() {
    Judgment j;
    j.SessionID = "s1";
    j.RootTurnID = "turn-00002";
    // The top bullets say `queue`, but the Judgment Summary bullet comes later and wins, so the
    // disposition is "record".
    j.Disposition = "record";
    // The fenced text block is kept line for line, joined by newlines, without the newline that
    // closes the block.
    j.Summary = "The agent edited the wrong file\nand had to redo the change.";
    // Taken from the unquoted summary bullet, which comes after the quoted top-level one.
    j.PlainLanguageReason = "The agent guessed a path instead of reading it.";
    j.TS = "2026-03-01T10:00:00Z";
    j.SemanticEvaluation = JudgmentSemanticEvaluation{
        .LikelyUserIntent = "Fix the parser test",
        .EvaluationResult = "partial",
        .Signals = {{"wrong-file", "edited src/parse.cpp first"}, {"recovered", ""}},
    };
    ReviewedEvidenceScope scope;
    scope.Scope = "full-current-session-log";
    // The scope's Markdown link reads back as its target path alone.
    scope.SessionLogPath = "/ws/.github/.veskari/s1-log.md";
    scope.IncludesEventHistory = true;
    scope.DirectLogReadPolicy = "read-veskari-logs-directly";
    // Both the quoted item and the linked item of the list end up as plain paths.
    scope.DirectLogPathsRead = {"/ws/.github/.veskari/s1-log.md", "/ws/.github/.veskari/s1-audit.md"};
    scope.SemanticReviewMode = "semantic-outcome-review";
    // The answer spells this `TRUE`; the upper case still reads as true. Include Prior Same
    // Session Judgments `false` and Self-Learning Execution Logged `no` leave their flags at
    // false.
    scope.ToolBasedReviewUsed = true;
    scope.SelfLearningEvidencePolicy = "suppressed-at-source";
    scope.UnavoidablePostBoundaryEvidenceExcluded = true;
    j.ReviewedEvidenceScope = scope;
    LessonEvaluationScores scores;
    scores.SelectedFamily = "workflow";
    scores.Verdict = "keep";
    scores.HardFail = false;
    scores.EdgeScore = 80;
    // "65 %" is unquoted and has a blank before the sign, yet it still gives 65, just as `80%`
    // gives 80.
    scores.SurvivalScore = 65;
    scores.Evidence = {"edit before read"};
    // The entry text `name=edge; score=4; score_percent=80` splits into its name, score and
    // percent.
    scores.ScoreEntries = {{"edge", 4, 80}};
    scores.BriefRationale = "cheap and general";
    // Lesson 2 gives its text under a "Text" label. Its link, whose visible text differs from its
    // target, is kept as written, while lesson 1's link reduces to the path.
    j.PotentialLessons = {
        {"Read a file before editing it.", "", ".github/copilot-instructions.md", "selected", scores},
        {"Run the tests after each edit.", "", "[instructions](.github/copilot-instructions.md)", "declined", {}},
    };
    j.AssetEvolution = AssetEvolution{
        .Decision = "applied",
        .Lesson = "Read a file before editing it.",
        .LessonDecision = "selected",
        .CanonicalTargetAsset = ".github/copilot-instructions.md",
        .ActualWrites = {".github/copilot-instructions.md"},
        .NoWriteReason = "",
    };
    j.HostFollowUp = HostFollowUp{
        .Status = "continued",
        .Coordinator = "host",
        .TargetAsset = ".github/copilot-instructions.md",
        .TargetAssetType = "VESKARI_AUTO_MANAGED_LESSONS",
        .Route = "update-copilot-instructions",
        .Summary = "Write the lesson.",
        .CompletedAt = "",
        .Writes = {".github/copilot-instructions.md"},
        .NoWriteReason = "",
    };
    // The telemetry is set through the optional after it is engaged, so the line order here
    // matters.
    j.Telemetry = JudgmentTelemetry{};
    j.Telemetry->ValidationOutcome = "pending";
    // Diagnostics come from the list item and from the later bullet that carries a value, in that
    // order.
    j.Telemetry->ValidationDiagnostics = {"first", "second"};
    j.Telemetry->FailurePatternLabel = "edit-before-read";
    return j;
}

TEST(AuditAnswer, AFullAcceptedAnswer) {
    // The parser picks the latest record that qualifies for session s1; the prose around the
    // record is ignored.
    auto record = parseLatestAuditMarkdownCandidateRecord(kFullAnswer, "s1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->TS, "2026-03-01T10:00:00Z");
    EXPECT_EQ(record->EntryType, "audit_judgment");
    EXPECT_EQ(record->SessionID, "s1");
    // The top-level Session Log bullet is kept relative, unlike the scope's absolute path.
    EXPECT_EQ(record->SessionLogPath, ".github/.veskari/s1-log.md");
    EXPECT_EQ(record->CloseoutStatus, "");
    // The answer has no Reviewed Session Log Slice section, so no slice is set.
    EXPECT_FALSE(record->ReviewedSessionLogSlice);
    EXPECT_EQ(judgmentText(record->Judgment), judgmentText(fullAnswerJudgment()));
}

// Variants of the answer, each checked against the judgment it must give.
// Each case edits the full answer or stands alone; the expected judgment is
// the full one with the stated change.
TEST(AuditAnswer, Variants) {
    // Only the first occurrence is replaced. The EXPECT_NE flags a case whose search text is
    // missing, so that a typo does not quietly test the unedited answer.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    auto without = [&](const std::string& from, const std::string& to) { return replaced(kFullAnswer, from, to); };
    // Takes everything from the heading up to the next level-3 heading, plus the newline before
    // it. The next heading therefore stays at the start of a line once this part is cut out.
    // Telemetry, the last section, has no later heading, so the count wraps to a huge value and
    // substr takes the rest of the answer, closing prose included.
    auto sectionOf = [](const std::string& heading) {
        std::size_t start = kFullAnswer.find(heading);
        std::size_t end = kFullAnswer.find("\n### ", start + heading.size());
        return kFullAnswer.substr(start, end - start + 1);
    };
    using Edit = void (*)(Judgment&);
    // Each case is run against parseLatestAuditMarkdownCandidateRecord, with the given session as
    // the one asked for.
    struct Case {
        const char* what;
        std::string answer;
        std::string session;
        Edit change;  // nullptr: no judgment at all
    } cases[] = {
        {"no semantic evaluation", without(sectionOf("### Semantic Evaluation"), ""), "s1",
         [](Judgment& j) { j.SemanticEvaluation.reset(); }},
        {"no evidence scope", without(sectionOf("### Reviewed Evidence Scope"), ""), "s1",
         [](Judgment& j) { j.ReviewedEvidenceScope.reset(); }},
        {"no lessons", without(sectionOf("### Potential Lessons"), "### Potential Lessons\n- Status: `none`\n\n"), "s1",
         [](Judgment& j) { j.PotentialLessons.clear(); }},
        {"no host follow-up", without(sectionOf("### Host Follow-Up"), ""), "s1",
         [](Judgment& j) { j.HostFollowUp.reset(); }},
        {"a host follow-up of blanks only is dropped",
         without(sectionOf("### Host Follow-Up"), "### Host Follow-Up\n- Status: `  `\n- Route: (empty)\n- Owner: x\n\n"),
         "s1", [](Judgment& j) { j.HostFollowUp.reset(); }},
        {"unknown labels still attach an empty part",
         without(sectionOf("### Telemetry"), "### Telemetry\n- Outcome: `pending`\nno bullet here\n"), "s1",
         [](Judgment& j) { j.Telemetry = JudgmentTelemetry{}; }},
        {"labels in other cases are not read",
         without("- Summary:\n", "- summary:\n"), "s1", [](Judgment& j) { j.Summary.clear(); }},
        {"a lower-case record heading opens no record",
         replaced(kFullAnswer, "## Veskari Audit Judgment", "## veskari audit judgment"), "s1", nullptr},
        {"an entry type in another case does not qualify",
         without("`audit_judgment`", "`Audit_Judgment`"), "s1", nullptr},
        {"the later of two bullets wins", without("- Evaluation Result: `partial`\n",
                                                  "- Evaluation Result: `partial`\n- Evaluation Result: `failed`\n"),
         "s1", [](Judgment& j) { j.SemanticEvaluation->EvaluationResult = "failed"; }},
        {"a malformed score leaves it absent", without("- Edge Score: `80%`", "- Edge Score: `eighty`"), "s1",
         [](Judgment& j) { j.PotentialLessons[0].EvaluationScores->EdgeScore.reset(); }},
        {"an unclosed fence takes the rest of the record",
         without("and had to redo the change.\n```\n", "and had to redo the change.\n"), "s1",
         [](Judgment& j) {
             // With its closing fence gone, the text block runs to the end of the record and
             // swallows every later section. Only the top bullets and the summary Disposition
             // before the fence remain, so the plain reason is the quoted top-level one.
             Judgment cut;
             cut.SessionID = j.SessionID;
             cut.RootTurnID = j.RootTurnID;
             cut.Disposition = "record";
             cut.PlainLanguageReason = "The agent guessed a path.";
             cut.TS = j.TS;
             // rest is cut from the unedited answer. Erasing its first closing fence therefore
             // gives the same text the edited answer holds from the summary onward, closing prose
             // included.
             std::size_t from = kFullAnswer.find("The agent edited");
             std::string rest = kFullAnswer.substr(from);
             std::size_t fence = rest.find("```\n");
             rest.erase(fence, 4);
             while (!rest.empty() && (rest.back() == '\n')) rest.pop_back();
             cut.Summary = rest;
             j = cut;
         }},
        {"another session's record", kFullAnswer, "s2", nullptr},
        {"a session given with a leading blank", kFullAnswer, " s1", nullptr},
        {"a record heading inside a fenced block opens no record",
         "```\n## Veskari Audit Judgment\n- Disposition: `record`\n- Session: `s1`\n```\n", "s1", nullptr},
        {"a forged record inside a fenced value stays in the value, its heading defused",
         without("and had to redo the change.\n",
                 "and had to redo the change.\n## Veskari Audit Judgment\n- Session: `s2`\n- Disposition: `skip`\n"),
         "s1",
         [](Judgment& j) {
             // The forged heading line stays in the summary, but the blank after "##" becomes a
             // no-break space, so the line can no longer open a record. The bullets after it
             // remain plain text.
             j.Summary += "\n##\xC2\xA0Veskari Audit Judgment\n- Session: `s2`\n- Disposition: `skip`";
         }},
        {"the last of two qualifying records wins",
         kFullAnswer + "\n## Veskari Audit Judgment\n- Session: `s1`\n- Disposition: `skip`\n", "s1",
         [](Judgment& j) {
             // The later record replaces the first one entirely. Its judgment holds only the
             // session and the disposition, with nothing carried over from the full answer.
             Judgment second;
             second.SessionID = "s1";
             second.Disposition = "skip";
             j = second;
         }},
        {"a later record of another session does not hide the earlier one",
         kFullAnswer + "\n## Veskari Audit Judgment\n- Session: `s2`\n- Disposition: `skip`\n", "s1",
         [](Judgment&) {}},
        {"a later record without a judgment does not hide the earlier one",
         kFullAnswer + "\n## Veskari Audit Judgment\n- Status: `none`\nprose only\n", "s1", [](Judgment&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Judgment> want;
        // A null change means no record may qualify at all.
        if (c.change != nullptr) {
            want = fullAnswerJudgment();
            c.change(*want);
        }
        EXPECT_EQ(judgmentText(parseLatestAuditMarkdownCandidateRecord(c.answer, c.session)), judgmentText(want));
    }
}

// The walk's routing rules on small records of their own.
TEST(AuditAnswer, RoutingRules) {
    // Every case starts with a record heading and a Time bullet, so each judgment carries ts "t".
    // Per the first case, that alone keeps the judgment.
    const std::string head = "## Veskari Audit Judgment\n- Time: `t`\n";
    struct Case {
        const char* what;
        std::string body;
        const char* want;  // the judgment's JSON, compact
    } cases[] = {
        {"a time bullet alone keeps the judgment", "", R"({"disposition":"","ts":"t"})"},
        {"an unknown level-3 heading routes to the top",
         "### Notes\n- Disposition: `skip`\n- Host Follow-Up Status: `x`\n", R"({"disposition":"skip","ts":"t"})"},
        {"host follow-up status only under its own heading",
         "### Judgment Summary\n- Host Follow-Up Status: `x`\n### Host Follow-Up\n- Host Follow-Up Status: `done`\n",
         R"({"disposition":"","host_follow_up":{"status":"done"},"ts":"t"})"},
        {"list bullets with a value add nothing and keep the list; diagnostics do",
         "### Asset Evolution\n- Actual Writes:\n  - `a`\n- Actual Writes: `x`\n  - `b`\n"
         "### Telemetry\n- Validation Diagnostics: `d`\n",
         R"({"disposition":"","asset_evolution":{"actual_writes":["a","b"]},"telemetry":{"validation_diagnostics":["d"]},"ts":"t"})"},
        {"a quoted list item may hold a colon; a bare one is a bullet and clears the list",
         "### Asset Evolution\n- Actual Writes:\n  - `a: b`\n  - c: d\n  - `e`\n",
         R"({"disposition":"","asset_evolution":{"actual_writes":["a: b"]},"ts":"t"})"},
        {"signal evidence needs four blanks; a header between keeps the signal",
         "### Semantic Evaluation\n- Signal:\n  - Signal: `a`\n  - Evidence: `shallow`\n- Signals:\n    - Evidence: `deep`\n"
         "  - Signal:\n",
         R"({"disposition":"","semantic_evaluation":{"signals":[{"label":"a","evidence":"deep"}]},"ts":"t"})"},
        {"scores before any lesson are ignored", "##### Evaluation Scores\n- Verdict: `keep`\n- Evidence:\n  - `x`\n",
         R"({"disposition":"","ts":"t"})"},
        {"under a scores heading without a lesson even record labels are dropped",
         "### Telemetry\n##### Evaluation Scores\n- Disposition: `x`\n", R"({"disposition":"","ts":"t"})"},
        {"a bullet naming a list of another section keeps the open list",
         "### Telemetry\n- Validation Diagnostics:\n- Writes: `w`\n  - `d`\n",
         R"({"disposition":"","telemetry":{"validation_diagnostics":["d"]},"ts":"t"})"},
        {"a level-4 heading that starts with the lesson heading opens a lesson",
         "#### Potential Lessons\n- Lesson: `a`\n### Potential Lesson\n- Lesson: `b`\n",
         R"({"disposition":"","potential_lessons":[{"lesson":"a"}],"ts":"t"})"},
        {"other level-4 and level-6 headings keep the section",
         "### Telemetry\n#### Details\n###### Deeper\n- Promotion Disposition: `p`\n",
         R"({"disposition":"","telemetry":{"promotion_disposition":"p"},"ts":"t"})"},
        {"a fence other than text is read line by line",
         "- Summary:\n```\n- Disposition: `skip`\n```\n",
         R"({"disposition":"skip","ts":"t"})"},
        {"the session of a log path", "- Session: `.github/.veskari/s1-log.md`\n",
         R"({"session_id":"s1","disposition":"","ts":"t"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parses one block directly, with no session matching, so only the routing of bullets to
        // sections is under test.
        AuditRecord r = parseAuditMarkdownRecordBlock(head + c.body);
        ASSERT_TRUE(r.Judgment);
        json::Writer w;
        // The compact JSON leaves out unset parts but always writes disposition and ts.
        json::writeRecord(w, *r.Judgment);
        EXPECT_EQ(w.out, c.want);
    }
    // A Status bullet is no judgment bullet, so a record holding only that bullet has no judgment
    // at all.
    EXPECT_FALSE(parseAuditMarkdownRecordBlock("## Veskari Audit Judgment\n- Status: `none`\n").Judgment)
        << "a record without bullets loses its judgment";
}

// auditRecordMatchesSession compares the id with the record's session and with its judgment's
// session. Per the cases, an empty session on either side does not block a match, so both empty
// match any id. Any non-empty session that differs from the id fails, even when the other side
// agrees. Ids are not trimmed: " a" does not match "a". A record session written as a quoted log
// path matches through the session its file name holds.
TEST(AuditAnswer, RecordsOfTheSession) {
    auto withSessions = [](const char* record, std::optional<const char*> judgmentSession) {
        AuditRecord r;
        r.SessionID = record;
        if (judgmentSession) {
            r.Judgment = Judgment{};
            r.Judgment->SessionID = *judgmentSession;
        }
        return r;
    };
    struct MatchCase {
        AuditRecord record;
        const char* id;
        bool want;
    } matches[] = {
        {withSessions("a", std::nullopt), "a", true},
        {withSessions("", "b"), "a", false},
        {withSessions("", ""), "a", true},
        {withSessions("a", "a"), " a", false},
        {withSessions("", ""), " a", true},
        {withSessions("`x/a-log.md`", "a"), "a", true},
        {withSessions("a", "b"), "a", false},
    };
    for (const auto& c : matches) {
        EXPECT_EQ(auditRecordMatchesSession(c.record, c.id), c.want) << c.record.SessionID << " / " << c.id;
    }
}

// Sets every field of a record, so a round trip through writer and reader covers each one.
AuditRecord fullRecord() {
    AuditRecord r;
    r.TS = "2026-03-01T10:00:00Z";
    r.EntryType = "audit_judgment";
    r.SessionID = "s1";
    r.SessionLogPath = "/ws/.github/.veskari/s1-log.md";
    r.CloseoutStatus = "accepted";
    r.CloseoutReason = "first line\nsecond line";
    r.ExpectedRootTurnID = "turn-00002";
    r.ObservedRootTurnID = "turn-00001";
    r.ReviewedSessionLogSlice = ReviewedSessionLogSlice{"full-current-session-log", "/ws/.github/.veskari/s1-log.md", 1,
                                                        4, "e1", "e9"};
    r.Judgment = fullAnswerJudgment();
    r.Judgment->RawPayload = kFullAnswer;
    // Lesson 2 gets a plain path here, where the parsed answer kept a link.
    r.Judgment->PotentialLessons[1].TargetAsset = ".github/copilot-instructions.md";
    r.Judgment->PotentialLessons[1].EvaluationScores = LessonEvaluationScores{};
    r.Judgment->PotentialLessons[1].EvaluationScores->HardFail = true;
    // A long single-line value, 200 characters, in a lesson otherwise made only of defaults.
    r.Judgment->PotentialLessons[1].EvaluationScores->DecisiveMove = std::string(200, 'm');
    r.Judgment->HostFollowUp->CompletedAt = "2026-03-01T10:05:00Z";
    r.Judgment->HostFollowUp->NoWriteReason = "x";
    r.Judgment->AssetEvolution->NoWriteReason = "none needed";
    r.Judgment->ReviewedEvidenceScope->SelfLearningEvidenceSummary = "review events left out";
    r.Judgment->Telemetry->PromotionDisposition = "promote";
    r.Judgment->Telemetry->ConvergenceStatus = "converging";
    r.Judgment->Telemetry->LikelyRootCauseClass = "guess";
    r.Judgment->Telemetry->GuardrailCandidateHint = "read first";
    return r;
}

TEST(AuditLog, RecordsRoundTripThroughWriterAndReader) {
    const AuditRecord written = fullRecord();
    // A header, a separator and a record body: the layout appendAuditRecordMarkdown builds, per
    // the writer test.
    const std::string text = renderAuditLogHeader(written) + "\n\n---\n\n" + renderAuditRecordMarkdown(written);
    // reloadableAuditRecord is the record filter, which the accepted full record passes.
    auto read = parseLatestAuditMarkdownRecord(text, "s1", reloadableAuditRecord);
    ASSERT_TRUE(read);
    AuditRecord want = written;
    // The raw payload's own fence markers are rewritten so that they cannot
    // close the fenced value that carries them, and its record heading reads
    // back with a no-break space, so that it opens no record wherever the
    // judgment is written again.
    std::string payload = support::replaceAll(kFullAnswer.substr(0, kFullAnswer.size() - 1), "```", "'''");
    payload.replace(payload.find("## Veskari"), 3, "##\xC2\xA0");
    want.Judgment->RawPayload = payload;
    EXPECT_EQ(judgmentText(read->Judgment), judgmentText(want.Judgment));
    // The judgments are compared through their JSON first, then dropped, so operator== checks
    // every other field of the record.
    read->Judgment.reset();
    want.Judgment.reset();
    EXPECT_EQ(*read, want);
}

TEST(AuditLog, ReloadTakesTheLastAcceptedRecord) {
    TempDir dir;
    const std::string path = dir.file("s1-audit.md");
    // A missing log is no failure: the outer optional holds a value, with no judgment inside it.
    EXPECT_EQ(loadAuditMarkdownJudgment(path, "s1", reloadableAuditRecord).value(), std::nullopt) << "missing log";

    AuditRecord accepted = fullRecord();
    AuditRecord invalid = fullRecord();
    invalid.CloseoutStatus = "invalid";
    invalid.Judgment->Disposition = "skip";
    AuditRecord abort = fullRecord();
    abort.EntryType = "audit_closeout_abort";
    abort.Judgment.reset();
    AuditRecord unsliced = fullRecord();
    unsliced.ReviewedSessionLogSlice->FirstSequence = 0;
    unsliced.ReviewedSessionLogSlice->LastTranscriptEventID.clear();
    unsliced.Judgment->Disposition = "queue";
    AuditRecord otherSession = fullRecord();
    otherSession.SessionID = "s2";
    otherSession.Judgment->SessionID = "s2";
    // The accepted record is written first, so each of the later records could hide it if it were
    // chosen.
    for (const AuditRecord& r : {accepted, invalid, abort, unsliced, otherSession}) {
        ASSERT_TRUE(appendAuditRecordMarkdown(path, r));
    }
    auto loaded = loadAuditMarkdownJudgment(path, "s1", reloadableAuditRecord);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(*loaded);
    // The later invalid and unsliced records, the abort without a judgment and the record of s2
    // are all passed over. The first record is returned.
    EXPECT_EQ((*loaded)->Disposition, "record");
    // The rule is the caller's; the reader asks it only of the session's
    // judgment records, the last first.
    std::vector<std::string> asked;
    auto anyOf = [&](const AuditRecord& r) {
        asked.push_back(r.Judgment->Disposition);
        return true;
    };
    loaded = loadAuditMarkdownJudgment(path, "s1", anyOf);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->Disposition, "queue");
    // The reader walks back from the end and stops at the first record the filter accepts. The s2
    // record is never offered.
    EXPECT_EQ(asked, std::vector<std::string>{"queue"});
    asked.clear();
    EXPECT_EQ(loadAuditMarkdownJudgment(path, "s1", [&](const AuditRecord& r) { return !anyOf(r); }).value(),
              std::nullopt);
    // With every record rejected, the walk visits s1's judgment records from last to first. It
    // skips the abort, which has no judgment, and the s2 record.
    EXPECT_EQ(asked, (std::vector<std::string>{"queue", "skip", "record"}));

    // A header with no record yields no judgment, and this is not an error.
    support::writeText(path, "# Veskari Audit Log\n\n- Format: `veskari-session-audit-log-v1`\n- Session: `s1`\n");
    EXPECT_EQ(loadAuditMarkdownJudgment(path, "s1", reloadableAuditRecord).value(), std::nullopt) << "header only";

    ASSERT_TRUE(fs::removeFile(path));
    ASSERT_TRUE(fs::makeDirectories(path));
    // A log path that is a directory makes the read fail: the outer optional is empty.
    EXPECT_FALSE(loadAuditMarkdownJudgment(path, "s1", reloadableAuditRecord)) << "unreadable log";
    ASSERT_EQ(::mkfifo(dir.file("s2-audit.md").c_str(), 0600), 0);
    // Opening a FIFO could block; the reader returns a failure instead.
    EXPECT_FALSE(loadAuditMarkdownJudgment(dir.file("s2-audit.md"), "s2", reloadableAuditRecord)) << "a FIFO is refused, not waited on";
}

}  // namespace
}  // namespace tarnwell
