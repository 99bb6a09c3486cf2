/*
 * Checks finalizeHelperOwnedJudgment, which takes the reviewed session state, an agent's answer
 * judgment and the closeout findings, and returns diagnostics plus an audit record that wraps the
 * normalized judgment. The first test runs a table of answers, each one deviation from a ready
 * answer. For each it checks the diagnostics, checks that the answer passed in is left as it was,
 * and checks the normalized judgment. The second test compares lesson and telemetry-note
 * normalization with plainLessonsAndNotes, a direct reference version of the same rule. The last
 * test checks the record's own fields, including the reviewed log slice built from the closeout's
 * scan.
 */
#include "review/judgment_normalization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/text.h"
#include "store/paths.h"
#include "support/review_judgments.h"
#include "support/test_helpers.h"

namespace tarnwell {
namespace {

using support::indentedJsonOf;
using support::lessonOf;
using support::noWriteAnswer;
using support::selectedLessonAnswer;

// Workspace "/w" matches the state's CWD, and kLog is session s1's log under it; the default
// evidence scope also expects the sibling "s1-audit.md" in kRoot.
const std::string kRoot = "/w/.github/.veskari";
const std::string kLog = kRoot + "/s1-log.md";

// Every normalized judgment takes its SessionID and RootTurnID from this state, whatever the
// answer named, which is why sameAsAnswerBut always sets "s1" and "turn-00003".
State reviewedState() {
    State st;
    st.SessionID = "s1";
    st.CWD = "/w";
    st.UserPromptIndex = 3;
    st.CurrentRootTurnID = "turn-00003";
    return st;
}

// The closeout's time, expected wherever normalization fills a blank TS or an empty CompletedAt,
// and as the record's TS.
const std::string kNow = "2026-03-01T10:00:07Z";

// What the closeout found: the session's log with three event blocks.
CloseoutFindings found() {
    // BuildsTheJudgmentRecord expects these to become a reviewed slice running from record 1 to
    // record 3, with ev-1 and ev-7 as its first and last event IDs.
    SessionLogScan scan;
    scan.Records = 3;
    scan.FirstEventID = "ev-1";
    scan.LastEventID = "ev-7";
    return {kLog, scan, kNow};
}

// The telemetry note expected when a kept lesson targets a file other than the instructions file;
// plainLessonsAndNotes builds the same text with quotedText on the trimmed target.
const std::string kTargetNote =
    "agent payload selected target asset \"docs/notes.md\"; helper normalized the lesson to "
    "\".github/copilot-instructions.md\"";
// Expected when the raw payload does not end with kLessonWriteDirectiveLine. A change of letter
// case or text after the line brings it, while trailing blank lines and a carriage return do not.
const std::string kDirectiveNote =
    "agent payload used a trailing write directive that does not target the Veskari managed lesson block; helper "
    "expected \"" + std::string(kLessonWriteDirectiveLine) + "\"";

// Each answer is one deviation from an answer that stands as it is; the
// check sees the normalized judgment and the answer it came from.
TEST(JudgmentNormalization, Deviations) {
    using Check = std::function<void(const Judgment& got, const Judgment& answer)>;
    // wantDiagnostics is compared with NormalizedJudgment::Diagnostics. That list is separate from
    // the telemetry notes, so a case can add notes and still expect no diagnostics.
    struct Case {
        const char* what;
        std::function<Judgment()> answer;
        std::vector<std::string> wantDiagnostics;
        Check check;
    };
    const std::string scopeDiag = "helper normalized reviewed evidence scope to preserve helper-owned path invariants";
    const std::string noLessonDiag = "agent payload did not select a lesson for a write-bearing disposition";
    const std::string noReasonDiag = "agent payload is missing an explicit no-write reason";
    const std::string noWriteDiag =
        "helper normalized asset evolution and host follow-up to preserve no-write closeout invariants";
    const std::string selectedDiag =
        "helper normalized asset evolution and host follow-up to preserve selected-lesson closeout invariants";

    // Builds the usual check: the expected judgment is the answer plus the state's session and
    // turn, then the case's change. Comparing indented JSON shows the differing field when a case
    // fails.
    auto sameAsAnswerBut = [](auto change) -> Check {
        return [change](const Judgment& got, const Judgment& answer) {
            Judgment want = answer;
            want.SessionID = "s1";
            want.RootTurnID = "turn-00003";
            change(want);
            EXPECT_EQ(indentedJsonOf(got), indentedJsonOf(want));
        };
    };
    // For answers that need nothing beyond the session and turn IDs.
    auto unchanged = sameAsAnswerBut([](Judgment&) {});

    const Case cases[] = {
        {"a ready selected lesson naming another session and turn", [] { return selectedLessonAnswer(kLog); }, {},
         unchanged},
        {"a ready no-write answer", [] { return noWriteAnswer(kLog); }, {}, unchanged},
        {"a blank time gets the current one",
         [] {
             Judgment j = noWriteAnswer(kLog);
             // A single space counts as blank, so the closeout's time replaces it.
             j.TS = " ";
             return j;
         },
         {},
         [](const Judgment& got, const Judgment&) { EXPECT_EQ(got.TS, kNow); }},
        {"the session log named relative to the workspace, as the review request does",
         [] {
             Judgment j = noWriteAnswer(kLog);
             // A workspace-relative log path brings scopeDiag, and the whole scope becomes
             // readyScope(kLog); only the trimmed evidence summary carries over from the answer.
             j.ReviewedEvidenceScope->SessionLogPath = ".github/.veskari/s1-log.md";
             j.ReviewedEvidenceScope->SelfLearningEvidenceSummary = "  Read both logs.  ";
             return j;
         },
         {scopeDiag},
         sameAsAnswerBut([](Judgment& want) {
             want.ReviewedEvidenceScope = support::readyScope(kLog);
             want.ReviewedEvidenceScope->SelfLearningEvidenceSummary = "Read both logs.";
         })},
        {"no evidence scope at all",
         [] {
             Judgment j = noWriteAnswer(kLog);
             // With no scope, a default one is built around kLog, listing the session and audit
             // logs as read and using kDefaultEvidenceSummary.
             j.ReviewedEvidenceScope.reset();
             return j;
         },
         {scopeDiag},
         [](const Judgment& got, const Judgment&) {
             ASSERT_TRUE(got.ReviewedEvidenceScope);
             EXPECT_EQ(got.ReviewedEvidenceScope->SessionLogPath, kLog);
             EXPECT_EQ(got.ReviewedEvidenceScope->DirectLogPathsRead,
                       (std::vector<std::string>{kLog, kRoot + "/s1-audit.md"}));
             EXPECT_TRUE(got.ReviewedEvidenceScope->IncludesPriorSameSessionJudgments);
             EXPECT_EQ(got.ReviewedEvidenceScope->SelfLearningEvidenceSummary, kDefaultEvidenceSummary);
         }},
        {"a ready scope with blanks around the path is bound to the path itself",
         [] {
             Judgment j = noWriteAnswer(kLog);
             // Padding is stripped only from the path. The padded scope word stays as answered,
             // and no diagnostic is added.
             j.ReviewedEvidenceScope->SessionLogPath = " " + kLog + "\t";
             j.ReviewedEvidenceScope->Scope = " retained-evidence-window ";
             return j;
         },
         {},
         sameAsAnswerBut([](Judgment& want) { want.ReviewedEvidenceScope->SessionLogPath = kLog; })},
        {"skip without a reason keeps its closeout as answered",
         [] {
             Judgment j = noWriteAnswer(kLog);
             // A whitespace-only reason brings noReasonDiag and nothing else. No host follow-up is
             // filled in, so the judgment stays as answered.
             j.PlainLanguageReason = " \n";
             j.HostFollowUp.reset();
             return j;
         },
         {noReasonDiag},
         unchanged},
        {"skip without a host follow-up gets the no-write defaults",
         [] {
             Judgment j = noWriteAnswer(kLog);
             // With a real reason, the missing follow-up brings noWriteDiag, and both the
             // evolution and the follow-up are rebuilt from the trimmed reason "Nothing to
             // learn.".
             j.PlainLanguageReason = "  Nothing to learn.  ";
             j.HostFollowUp.reset();
             return j;
         },
         {noWriteDiag},
         sameAsAnswerBut([](Judgment& want) {
             want.AssetEvolution = support::noWriteEvolution("Nothing to learn.");
             want.HostFollowUp = support::noWriteFollowUp("Nothing to learn.");
         })},
        {"no-write reasons that differ by a trailing blank",
         [] {
             Judgment j = noWriteAnswer(kLog);
             // The two no-write reasons are compared exactly, so one trailing blank makes them
             // differ. Normalization then sets the follow-up reason back to the untrimmed text
             // from noWriteAnswer.
             j.HostFollowUp->NoWriteReason += " ";
             return j;
         },
         {noWriteDiag},
         [](const Judgment& got, const Judgment&) {
             EXPECT_EQ(got.HostFollowUp->NoWriteReason, "Nothing in this turn is worth a lesson.");
         }},
        {"a write-bearing disposition with only potential and declined lessons",
         [] {
             Judgment j = noWriteAnswer(kLog);
             // "record" is write-bearing, but no lesson is kept, so noLessonDiag is expected. The
             // declined lesson's empty target becomes the instructions path, while the potential
             // lesson keeps docs/x.md.
             j.Disposition = "record";
             j.PotentialLessons = {lessonOf("a", "docs/x.md", "potential"), lessonOf("b", "", "declined")};
             return j;
         },
         {noLessonDiag},
         sameAsAnswerBut([](Judgment& want) {
             want.PotentialLessons[1].TargetAsset = std::string(kCopilotInstructionsPath);
         })},
        {"a decision written Selected is no kept lesson",
         [] {
             Judgment j = selectedLessonAnswer(kLog);
             j.Disposition = "queue";
             // Decisions are matched exactly, so "Selected" is not kept and "queue" ends up with
             // no kept lesson; apart from the diagnostic, the answer stands.
             j.PotentialLessons[0].Decision = "Selected";
             return j;
         },
         {noLessonDiag},
         unchanged},
        {"a selected lesson aimed at another file is aimed at the instructions file, with a note",
         [] {
             Judgment j = selectedLessonAnswer(kLog);
             // The inserted potential lesson moves the selected one to index 1, so want edits
             // index 1. Its padded markdown-link target becomes the instructions path. The note is
             // appended after the existing "earlier", PromotionDisposition "hold" survives, and no
             // diagnostic is expected.
             j.PotentialLessons.insert(j.PotentialLessons.begin(), lessonOf("x", "docs/y.md", "potential"));
             j.PotentialLessons[1].TargetAsset = " [docs/notes.md](docs/notes.md) ";
             j.Telemetry = support::telemetryOf("ok", {"earlier"});
             j.Telemetry->PromotionDisposition = "hold";
             return j;
         },
         {},
         sameAsAnswerBut([&](Judgment& want) {
             want.PotentialLessons[1].TargetAsset = std::string(kCopilotInstructionsPath);
             want.Telemetry->ValidationOutcome = std::string(kTargetNormalizationOutcome);
             want.Telemetry->ValidationDiagnostics = {"earlier", kTargetNote};
         })},
        {"two selected lessons, the first without text",
         [] {
             Judgment j = selectedLessonAnswer(kLog);
             // A kept lesson with blank text is removed from the list rather than retargeted, and
             // it brings its own diagnostic.
             j.PotentialLessons.insert(j.PotentialLessons.begin(), lessonOf("  ", "", "selected"));
             return j;
         },
         {"agent payload selected a lesson without lesson text"},
         sameAsAnswerBut([](Judgment& want) { want.PotentialLessons.erase(want.PotentialLessons.begin()); })},
        {"the directive line followed by blank lines and a carriage return",
         [] {
             Judgment j = selectedLessonAnswer(kLog);
             // The directive still counts as the payload's ending when only "\r\n" and blank lines
             // follow it.
             j.RawPayload += "\r\n\n  \n";
             return j;
         },
         {},
         unchanged},
        {"the directive line in another letter case",
         [] {
             Judgment j = selectedLessonAnswer(kLog);
             // The directive in other letter case does not count. Because this answer has no
             // telemetry, the expected telemetry is created holding only the directive note.
             j.RawPayload = "Done.\nrequired: before continuing you must write, refine, or remove the selected "
                            "semantic lesson content inside the Veskari managed lesson block in "
                            ".github/copilot-instructions.md.";
             return j;
         },
         {},
         sameAsAnswerBut([&](Judgment& want) {
             want.Telemetry = support::telemetryOf(kTargetNormalizationOutcome, {kDirectiveNote});
         })},
        {"text after the directive line",
         [] {
             Judgment j = selectedLessonAnswer(kLog);
             // Any text after the directive line brings the directive note.
             j.RawPayload += "\nThanks.";
             return j;
         },
         {},
         [&](const Judgment& got, const Judgment&) {
             ASSERT_TRUE(got.Telemetry);
             EXPECT_EQ(got.Telemetry->ValidationDiagnostics, std::vector<std::string>{kDirectiveNote});
         }},
        {"a ready follow-up without a completion time gets the current one",
         [] {
             Judgment j = selectedLessonAnswer(kLog);
             // An empty completion time on an otherwise ready follow-up is filled with the
             // closeout's time, with no diagnostic.
             j.HostFollowUp->CompletedAt = "";
             return j;
         },
         {},
         [](const Judgment& got, const Judgment&) { EXPECT_EQ(got.HostFollowUp->CompletedAt, kNow); }},
        {"a follow-up aimed at docs gets the review-gated defaults and a type note",
         [] {
             Judgment j = selectedLessonAnswer(kLog);
             // A type other than the managed-lessons marker is rewritten to the marker. The note
             // goes into fresh telemetry, and selectedDiag is expected.
             j.HostFollowUp->TargetAssetType = "docs";
             return j;
         },
         {selectedDiag},
         [](const Judgment& got, const Judgment& answer) {
             Judgment want = answer;
             want.SessionID = "s1";
             want.RootTurnID = "turn-00003";
             want.Telemetry = support::telemetryOf(
                 kTargetNormalizationOutcome, {"agent payload used host follow-up target asset type \"docs\"; helper "
                                               "normalized the review-gated destination to "
                                               "\"VESKARI_AUTO_MANAGED_LESSONS\""});
             ASSERT_TRUE(got.HostFollowUp);
             EXPECT_EQ(got.HostFollowUp->CompletedAt, kNow);
             // The completion time is checked on its own first and then copied into want, so the
             // JSON comparison covers only the remaining fields.
             want.HostFollowUp->CompletedAt = got.HostFollowUp->CompletedAt;
             want.HostFollowUp->TargetAssetType = std::string(kManagedLessonsMarker);
             EXPECT_EQ(indentedJsonOf(got), indentedJsonOf(want));
         }},
        {"an applied lesson whose asset evolution names no writes",
         [] {
             Judgment j = selectedLessonAnswer(kLog);
             // "applied" with no writes cannot stand. The evolution becomes review-gated, with the
             // lesson delegated to the root agent, and the follow-up takes the review-gated
             // status, route and summary.
             j.AssetEvolution->Decision = "applied";
             j.HostFollowUp->Status = "continued";
             j.HostFollowUp->NoWriteReason = "";
             return j;
         },
         {selectedDiag},
         [](const Judgment& got, const Judgment&) {
             AssetEvolution want;
             want.Decision = "review-gated";
             want.Lesson = std::string(support::kLessonText);
             want.LessonDecision = "selected";
             want.CanonicalTargetAsset = std::string(kCopilotInstructionsPath);
             want.NoWriteReason = "lesson write delegated to root agent";
             EXPECT_EQ(got.AssetEvolution, want);
             EXPECT_EQ(got.HostFollowUp->Status, "review-gated");
             EXPECT_EQ(got.HostFollowUp->Route, kReviewGatedRoute);
             EXPECT_EQ(got.HostFollowUp->Summary, kReviewGatedSummary);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Judgment answer = c.answer();
        // A copy taken before the call lets the loop check that normalization works on its own
        // copy and leaves the answer unchanged.
        const Judgment before = answer;
        NormalizedJudgment got = finalizeHelperOwnedJudgment(reviewedState(), answer, found());
        EXPECT_EQ(got.Diagnostics, c.wantDiagnostics);
        EXPECT_EQ(answer, before) << "the answer itself stays as it was";
        // An ASSERT here returns from the whole test, so a missing judgment stops the remaining
        // cases as well.
        ASSERT_TRUE(got.Record.Judgment);
        c.check(*got.Record.Judgment, answer);
    }
}

// The lessons stored and the notes merged into the telemetry, the plain way:
// each kept lesson looked for among the valid ones by its persistence key,
// each note looked for in the list it joins. The normalization must give the
// same bytes however it finds them.
struct PlainNormalization {
    // Lessons is the whole lesson list after normalization, and Diagnostics is the telemetry's
    // ValidationDiagnostics list, not the NormalizedJudgment's diagnostics.
    std::vector<PotentialLesson> Lessons;
    std::vector<std::string> Diagnostics;
};
PlainNormalization plainLessonsAndNotes(const Judgment& answer) {
    // Trimmed fields are joined with NUL separators, so "ab"+"c" and "a"+"bc" give different keys.
    auto key = [](const PotentialLesson& l) {
        return trimmed(l.Lesson) + '\0' + trimmed(l.RefinesExistingLesson) + '\0' + trimmed(l.TargetAsset) + '\0' +
               trimmed(l.Decision);
    };
    const std::string instructions(kCopilotInstructionsPath);
    // All later steps work on the list after canonicalizedPotentialLessonTargetAssets has
    // rewritten its targets.
    const std::vector<PotentialLesson> lessons = canonicalizedPotentialLessonTargetAssets(answer.PotentialLessons);
    std::vector<PotentialLesson> valid;
    std::vector<std::string> notes;
    for (const PotentialLesson& l : lessons) {
        // A lesson is valid only if its decision is kept and its text is not blank. Each valid
        // lesson whose trimmed target is not the instructions file adds a target note.
        if (!isKeptDecision(l.Decision) || isBlank(l.Lesson)) continue;
        if (trimmed(l.TargetAsset) != instructions) {
            notes.push_back("agent payload selected target asset " + quotedText(trimmed(l.TargetAsset)) +
                            "; helper normalized the lesson to " + quotedText(instructions));
        }
        valid.push_back(l);
        valid.back().TargetAsset = instructions;
    }
    // The output starts as the canonicalized lessons and the answer's own notes. With no valid
    // lesson both are returned as they are, even when the payload lacks the directive.
    PlainNormalization out{lessons, answer.Telemetry ? answer.Telemetry->ValidationDiagnostics
                                                     : std::vector<std::string>{}};
    if (valid.empty()) return out;
    if (!answer.RawPayload.ends_with(kLessonWriteDirectiveLine)) notes.push_back(kDirectiveNote);
    // A note is added only when it is not already in the list. Repeats already in the answer, such
    // as "checked" twice, stay; a kTargetNote already present is not added again.
    for (const std::string& note : notes) {
        if (std::find(out.Diagnostics.begin(), out.Diagnostics.end(), note) == out.Diagnostics.end()) {
            out.Diagnostics.push_back(note);
        }
    }
    out.Lessons.clear();
    // Lessons that are not kept pass through unchanged. A kept lesson is retargeted and kept only
    // if its key matches a valid lesson, which drops kept lessons with blank text. Identical
    // repeats all match, so they all stay.
    for (PotentialLesson l : lessons) {
        if (isKeptDecision(l.Decision)) {
            l.TargetAsset = instructions;
            if (std::none_of(valid.begin(), valid.end(), [&](const PotentialLesson& v) { return key(v) == key(l); })) {
                continue;
            }
        }
        out.Lessons.push_back(std::move(l));
    }
    return out;
}

TEST(JudgmentNormalization, LessonsAndNotesFollowThePlainRule) {
    const std::string text(support::kLessonText);
    const std::string instructions(kCopilotInstructionsPath);
    struct Case {
        const char* what;
        std::vector<PotentialLesson> lessons;
        std::vector<std::string> answeredDiagnostics;
        // When false, the payload is replaced by one without the directive line, so the directive
        // note is expected whenever a valid lesson exists.
        bool endsWithDirective = true;
    };
    const Case cases[] = {
        {"repeated lessons and targets",
         {lessonOf(text, "docs/notes.md", "selected"), lessonOf(text, "docs/notes.md", "selected"),
          lessonOf(text, instructions, "selected"), lessonOf(text, "docs/notes.md", "applied"),
          lessonOf(text, "docs/notes.md", "potential")},
         {}},
        {"letter case: texts, targets and decisions that differ only in case",
         {lessonOf(text, "Docs/Notes.md", "selected"), lessonOf(toLowerAscii(text), "docs/notes.md", "selected"),
          lessonOf(text, instructions, "Selected"), lessonOf(text, "DOCS/NOTES.MD", "APPLIED"),
          lessonOf(text, instructions, "applied")},
         {}},
        {"blanks: around texts, targets and refinements, and blank texts dropped",
         {lessonOf(" " + text + " ", " docs/notes.md ", "selected", " Read errors. "),
          lessonOf(text, "docs/notes.md", "selected", "Read errors."), lessonOf(" \t", "docs/notes.md", "selected"),
          lessonOf(text, "", "applied"), lessonOf(text, " ", "selected"), lessonOf("", "", "potential"),
          lessonOf(text, "\u3000docs/notes.md", "selected")},
         {}},
        {"the answer's own list, with repeats and a note already in it",
         {lessonOf(text, "docs/notes.md", "selected"), lessonOf(text, "docs/other.md", "selected"),
          lessonOf(text, "docs/notes.md", "selected")},
         {"checked", "checked", kTargetNote, "", kDirectiveNote},
         false},
        {"no kept lesson with text: lessons and list as answered",
         {lessonOf(" ", "docs/notes.md", "selected"), lessonOf(text, "docs/notes.md", "potential")},
         {"checked", "checked"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Judgment answer = selectedLessonAnswer(kLog);
        answer.PotentialLessons = c.lessons;
        if (!c.answeredDiagnostics.empty()) {
            // The notes are installed only when the case lists some. Otherwise the answer keeps
            // whatever telemetry selectedLessonAnswer gives it.
            answer.Telemetry = support::telemetryOf("answered", c.answeredDiagnostics);
        }
        if (!c.endsWithDirective) answer.RawPayload = "## Veskari Audit Judgment\n- Disposition: `record`";
        const PlainNormalization want = plainLessonsAndNotes(answer);
        const Judgment got = *finalizeHelperOwnedJudgment(reviewedState(), answer, found()).Record.Judgment;
        EXPECT_EQ(got.PotentialLessons, want.Lessons);
        // Absent telemetry is compared as an empty list, matching the reference's empty start.
        EXPECT_EQ(got.Telemetry ? got.Telemetry->ValidationDiagnostics : std::vector<std::string>{}, want.Diagnostics);
    }
}

// The record built around the normalized judgment: the session's own log,
// as the closeout found it, for the reviewed slice; the answer's turn as the
// observed one until the closeout puts the answer's own there.
TEST(JudgmentNormalization, BuildsTheJudgmentRecord) {
    Judgment answer = selectedLessonAnswer(kLog);
    // The record takes its log path and slice from the closeout's findings, never from this
    // answered path.
    answer.ReviewedEvidenceScope->SessionLogPath = "/etc/passwd";
    answer.TS.clear();

    NormalizedJudgment got = finalizeHelperOwnedJudgment(reviewedState(), answer, found());
    const AuditRecord& r = got.Record;
    EXPECT_EQ(r.TS, kNow);
    EXPECT_EQ(r.EntryType, "audit_judgment");
    EXPECT_EQ(r.SessionID, "s1");
    EXPECT_EQ(r.SessionLogPath, kLog);
    EXPECT_EQ(r.CloseoutStatus, "");
    EXPECT_EQ(r.ExpectedRootTurnID, "turn-00003");
    EXPECT_EQ(r.ObservedRootTurnID, "turn-00003");
    // From the scan: record 1 through Records (3), with the scan's first and last event IDs.
    EXPECT_EQ(r.ReviewedSessionLogSlice,
              (ReviewedSessionLogSlice{"full-current-session-log", kLog, 1, 3, "ev-1", "ev-7"}));
    ASSERT_TRUE(r.Judgment);
    EXPECT_EQ(r.Judgment->TS, kNow) << "an answer without a time gets the closeout's";

    CloseoutFindings unread = found();
    // Without a scan, the slice keeps the path and scope word, with zero counts and empty event
    // IDs.
    unread.SessionLog.reset();
    EXPECT_EQ(finalizeHelperOwnedJudgment(reviewedState(), answer, unread).Record.ReviewedSessionLogSlice,
              (ReviewedSessionLogSlice{"full-current-session-log", kLog, 0, 0, "", ""}))
        << "a log that could not be read";
}

}  // namespace
}  // namespace tarnwell
