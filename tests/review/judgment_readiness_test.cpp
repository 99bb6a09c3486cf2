/*
 * Checks the readiness rules that decide whether an answered judgment can stand, along with the
 * helpers around them. These cover kept and primary lessons, decision and status words, the
 * follow-up target-type warning, the closeout's first failing diagnostic, whether an audit record
 * can be reloaded, and the expected direct log paths. The Rules table builds an Answer from one of
 * three baselines, each passing the rules it is checked with. It changes one field and dispatches
 * through check to lessonsStopReady, reviewedEvidenceScopeStopReady or assetEvolutionStopReady.
 * The other tests call their helpers directly with small tables.
 */
#include <gtest/gtest.h>

#include <functional>

#include "review/judgment_readiness.h"
#include "support/review_judgments.h"

namespace tarnwell {
namespace {

using support::lessonOf;

const std::string kLog = "/w/.github/.veskari/s1-log.md";
const std::string kAudit = "/w/.github/.veskari/s1-audit.md";
const std::string kInstructions = ".github/copilot-instructions.md";
const std::string kLessonText = "Run the tests before claiming success.";

// What the readiness rules look at in one judgment.
struct Answer {
    std::string disposition;
    std::vector<PotentialLesson> lessons;
    std::optional<ReviewedEvidenceScope> scope;
    std::optional<AssetEvolution> evolution;
    HostFollowUp followUp;
};

// A lesson selected and written: every rule holds.
Answer selectedLesson() {
    Answer a;
    a.disposition = "record";
    a.lessons = {{kLessonText, "", kInstructions, "selected", std::nullopt}};
    a.scope = support::readyScope(kLog);
    a.evolution = AssetEvolution{"applied", kLessonText, "selected", kInstructions, {kInstructions}, ""};
    a.followUp.Status = "continued";
    a.followUp.TargetAssetType = std::string(kManagedLessonsMarker);
    a.followUp.Writes = {kInstructions};
    return a;
}

// A lesson selected and left to the root agent.
Answer reviewGated() {
    Answer a = selectedLesson();
    a.evolution->Decision = "review-gated";
    a.evolution->ActualWrites.clear();
    a.followUp.Status = "review-gated";
    a.followUp.Writes.clear();
    return a;
}

// Nothing to learn: disposition "skip", nothing kept, nothing written.
Answer noWrite() {
    // The follow-up is reset to its defaults so that no selected-lesson fields remain. The same
    // reason is set on both sides, because the reasons are compared exactly.
    Answer a = selectedLesson();
    a.disposition = "skip";
    a.lessons.clear();
    a.evolution = AssetEvolution{"none", "", "", "", {}, "nothing new in this turn"};
    a.followUp = HostFollowUp{};
    a.followUp.Status = "none";
    a.followUp.NoWriteReason = "nothing new in this turn";
    return a;
}

enum class Rule { lessons, scope, assetEvolution };

// The scope rule is always checked against kLog. The final return is reached only for values
// outside the enum.
bool check(Rule r, const Answer& a) {
    switch (r) {
        case Rule::lessons: return lessonsStopReady(a.lessons, a.disposition);
        case Rule::scope: return reviewedEvidenceScopeStopReady(a.scope, kLog);
        case Rule::assetEvolution: return assetEvolutionStopReady(a.evolution, a.disposition, a.lessons, a.followUp);
    }
    return false;
}

TEST(JudgmentReadiness, Rules) {
    // The lessons rule requires a kept lesson for "record" and "queue" and forbids one for "skip".
    // Decisions match exactly, and kept lessons must target the instructions file (padding is
    // allowed). A kept lesson may not refine its own text, even padded. Any lesson without a
    // target, or refining one for another file, fails.
    struct Case {
        const char* name;
        Rule r;
        std::function<Answer()> make;
        bool ready;
    } cases[] = {
        // Potential lessons.
        {"selected lesson", Rule::lessons, selectedLesson, true},
        {"skip without lessons", Rule::lessons, noWrite, true},
        {"record without lessons", Rule::lessons, [] { auto a = noWrite(); a.disposition = "record"; return a; }, false},
        {"skip with a potential lesson", Rule::lessons,
         [] { auto a = noWrite(); a.lessons = {lessonOf("x", kInstructions, "potential")}; return a; }, true},
        {"skip with a selected lesson", Rule::lessons,
         [] { auto a = selectedLesson(); a.disposition = "skip"; return a; }, false},
        {"queue with only declined lessons", Rule::lessons,
         [] { auto a = selectedLesson(); a.disposition = "queue"; a.lessons[0].Decision = "declined"; return a; }, false},
        {"decision with a capital", Rule::lessons,
         [] { auto a = selectedLesson(); a.lessons[0].Decision = "Selected"; return a; }, false},
        {"decision with blanks", Rule::lessons,
         [] { auto a = selectedLesson(); a.lessons[0].Decision = "selected "; return a; }, false},
        {"kept lesson refining itself", Rule::lessons,
         [] { auto a = selectedLesson(); a.lessons[0].RefinesExistingLesson = " " + kLessonText; return a; }, false},
        {"kept lesson refining another", Rule::lessons,
         [] { auto a = selectedLesson(); a.lessons[0].RefinesExistingLesson = "older lesson"; return a; }, true},
        {"potential lesson refining itself", Rule::lessons,
         [] { auto a = noWrite(); a.lessons = {lessonOf("x", kInstructions, "potential", "x")}; return a; }, true},
        {"potential lesson for another file", Rule::lessons,
         [] { auto a = noWrite(); a.lessons = {lessonOf("x", "docs/x.md", "potential")}; return a; }, true},
        {"refining lesson for another file", Rule::lessons,
         [] { auto a = noWrite(); a.lessons = {lessonOf("x", "docs/x.md", "potential", "y")}; return a; }, false},
        {"kept lesson for another file", Rule::lessons,
         [] { auto a = selectedLesson(); a.lessons[0].TargetAsset = "docs/x.md"; return a; }, false},
        {"kept lesson target with blanks", Rule::lessons,
         [] { auto a = selectedLesson(); a.lessons[0].TargetAsset = " " + kInstructions + " "; return a; }, true},
        {"blank lesson text", Rule::lessons, [] { auto a = selectedLesson(); a.lessons[0].Lesson = " "; return a; },
         false},
        {"a later lesson without target", Rule::lessons,
         [] { auto a = selectedLesson(); a.lessons.push_back(lessonOf("y", "", "potential")); return a; }, false},

        // Reviewed evidence scope.
        {"ready scope", Rule::scope, selectedLesson, true},
        {"no scope", Rule::scope, [] { auto a = selectedLesson(); a.scope.reset(); return a; }, false},
        {"scope word with capitals", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->Scope = "Full-Current-Session-Log"; return a; }, false},
        {"retained window with blanks", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->Scope = " retained-evidence-window\n"; return a; }, true},
        {"session log relative to the workspace", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->SessionLogPath = ".github/.veskari/s1-log.md"; return a; }, false},
        {"no event history", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->IncludesEventHistory = false; return a; }, false},
        {"flags that are not looked at", Rule::scope,
         [] {
             // These two flags can be flipped either way without changing readiness.
             auto a = selectedLesson();
             a.scope->IncludesPriorSameSessionJudgments = !a.scope->IncludesPriorSameSessionJudgments;
             a.scope->SelfLearningExecutionLogged = !a.scope->SelfLearningExecutionLogged;
             return a;
         },
         true},
        {"user asked to read a log", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->UserFacingLogReadPrompted = true; return a; }, false},
        {"unknown read policy", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->DirectLogReadPolicy = "read-anything"; return a; }, false},
        {"unknown review mode", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->SemanticReviewMode = "vibes"; return a; }, false},
        {"bounded-sacs with tools", Rule::scope,
         [] {
             // "bounded-sacs" passes only with tool-based review, and "local-only" fails with it.
             auto a = selectedLesson();
             a.scope->SemanticReviewMode = "bounded-sacs";
             a.scope->ToolBasedReviewUsed = true;
             return a;
         },
         true},
        {"bounded-sacs without tools", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->SemanticReviewMode = "bounded-sacs"; return a; }, false},
        {"local-only with tools", Rule::scope,
         [] {
             auto a = selectedLesson();
             a.scope->SemanticReviewMode = "local-only";
             a.scope->ToolBasedReviewUsed = true;
             return a;
         },
         false},
        {"direct read with padded paths", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->DirectLogPathsRead = {kLog + " ", kAudit + " "}; return a; }, true},
        {"direct read without the audit log", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->DirectLogPathsRead = {kLog}; return a; }, false},
        {"direct read with a relative session log", Rule::scope,
         [] {
             // The direct-read list must hold the absolute session log and its audit log. Trailing
             // blanks are allowed, but a relative path or an extra blank entry fails.
             auto a = selectedLesson();
             a.scope->DirectLogPathsRead = {".github/.veskari/s1-log.md", kAudit};
             return a;
         },
         false},
        {"direct read with a blank entry", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->DirectLogPathsRead = {kLog, kAudit, " "}; return a; }, false},
        {"instructions-only policy without paths", Rule::scope,
         [] {
             // Under this policy the list may be empty, but listing the audit log fails.
             auto a = selectedLesson();
             a.scope->DirectLogReadPolicy = "session-log-and-copilot-instructions-only";
             a.scope->DirectLogPathsRead.clear();
             return a;
         },
         true},
        {"instructions-only policy with other paths", Rule::scope,
         [] {
             auto a = selectedLesson();
             a.scope->DirectLogReadPolicy = "session-log-and-copilot-instructions-only";
             a.scope->DirectLogPathsRead = {kAudit};
             return a;
         },
         false},
        {"blank evidence policy", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->SelfLearningEvidencePolicy = " "; return a; }, false},
        {"post-boundary evidence kept", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->UnavoidablePostBoundaryEvidenceExcluded = false; return a; }, false},
        {"blank evidence summary", Rule::scope,
         [] { auto a = selectedLesson(); a.scope->SelfLearningEvidenceSummary = ""; return a; }, false},

        // Asset evolution with a selected lesson.
        {"applied and continued", Rule::assetEvolution, selectedLesson, true},
        {"review-gated", Rule::assetEvolution, reviewGated, true},
        {"review-gated status written loosely", Rule::assetEvolution,
         [] { auto a = reviewGated(); a.followUp.Status = "  Review-Gated "; return a; }, true},
        {"review-gated decision with follow-up status none", Rule::assetEvolution,
         [] { auto a = reviewGated(); a.followUp.Status = "none"; return a; }, false},
        {"no asset evolution", Rule::assetEvolution, [] { auto a = selectedLesson(); a.evolution.reset(); return a; },
         false},
        {"unknown decision", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.evolution->Decision = "written"; return a; }, false},
        {"lesson text of another lesson", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.evolution->Lesson = "other"; return a; }, false},
        {"lesson text with blanks", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.evolution->Lesson = " " + kLessonText + "\n"; return a; }, true},
        {"lesson decision with a capital", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.evolution->LessonDecision = "Selected"; return a; }, false},
        {"canonical target of another file", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.evolution->CanonicalTargetAsset = "docs/x.md"; return a; }, false},
        {"applied with a no-write reason", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.evolution->NoWriteReason = "why"; return a; }, false},
        {"applied without writes", Rule::assetEvolution,
         [] {
             // "applied" needs writes, and the baseline's writes sit on both the evolution and the
             // follow-up.
             auto a = selectedLesson();
             a.evolution->ActualWrites.clear();
             a.followUp.Writes.clear();
             return a;
         },
         false},
        {"review-gated with writes", Rule::assetEvolution,
         [] { auto a = reviewGated(); a.evolution->ActualWrites = {kInstructions}; return a; }, false},
        {"decision none with a reason", Rule::assetEvolution,
         [] {
             // Decision "none" with a selected lesson passes when both sides give the same reason,
             // and fails with neither writes nor a reason.
             auto a = reviewGated();
             a.evolution->Decision = "none";
             a.evolution->NoWriteReason = "later";
             a.followUp.Status = "none";
             a.followUp.NoWriteReason = "later";
             return a;
         },
         true},
        {"decision none with neither writes nor reason", Rule::assetEvolution,
         [] {
             auto a = reviewGated();
             a.evolution->Decision = "none";
             a.followUp.Status = "none";
             return a;
         },
         false},
        {"skip with a kept lesson applied", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.disposition = "skip"; return a; }, false},
        {"continued with a no-write reason", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.followUp.NoWriteReason = "why"; return a; }, false},
        {"review-gated with equal reasons", Rule::assetEvolution,
         [] {
             // Review-gated passes with the no-write reasons equal on both sides, including both
             // empty; a reason on only one side fails.
             auto a = reviewGated();
             a.evolution->NoWriteReason = "delegated";
             a.followUp.NoWriteReason = "delegated";
             return a;
         },
         true},
        {"review-gated with the follow-up reason missing", Rule::assetEvolution,
         [] { auto a = reviewGated(); a.evolution->NoWriteReason = "delegated"; return a; }, false},
        {"review-gated with only the follow-up reason", Rule::assetEvolution,
         [] { auto a = reviewGated(); a.followUp.NoWriteReason = "delegated"; return a; }, false},
        {"review-gated with follow-up writes", Rule::assetEvolution,
         [] { auto a = reviewGated(); a.followUp.Writes = {kInstructions}; return a; }, false},
        {"follow-up target equal", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.followUp.TargetAsset = kInstructions; return a; }, true},
        {"follow-up target of another file", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.followUp.TargetAsset = "docs/x.md"; return a; }, false},
        {"follow-up target asset type docs", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.followUp.TargetAssetType = "docs"; return a; }, false},
        {"follow-up target asset type blank", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.followUp.TargetAssetType = " "; return a; }, false},
        {"follow-up writes of another file", Rule::assetEvolution,
         [] { auto a = selectedLesson(); a.followUp.Writes = {"docs/x.md"}; return a; }, false},

        // Asset evolution with nothing to write.
        {"no-write", Rule::assetEvolution, noWrite, true},
        {"no-write with only potential lessons", Rule::assetEvolution,
         [] { auto a = noWrite(); a.lessons = {lessonOf("x", "docs/x.md", "potential")}; return a; }, true},
        {"no-write decision written loosely", Rule::assetEvolution,
         [] { auto a = noWrite(); a.evolution->Decision = " NONE "; return a; }, true},
        {"no-write decision applied", Rule::assetEvolution,
         [] { auto a = noWrite(); a.evolution->Decision = "applied"; return a; }, false},
        {"no-write reasons differing by a trailing blank", Rule::assetEvolution,
         [] { auto a = noWrite(); a.followUp.NoWriteReason += " "; return a; }, false},
        {"no-write without a reason", Rule::assetEvolution,
         [] {
             // A whitespace-only reason counts as missing, even though the two reasons are equal.
             auto a = noWrite();
             a.evolution->NoWriteReason = " ";
             a.followUp.NoWriteReason = " ";
             return a;
         },
         false},
        {"no-write with actual writes", Rule::assetEvolution,
         [] { auto a = noWrite(); a.evolution->ActualWrites = {kInstructions}; return a; }, false},
        {"no-write with follow-up writes", Rule::assetEvolution,
         [] { auto a = noWrite(); a.followUp.Writes = {kInstructions}; return a; }, false},
        {"no-write with follow-up continued", Rule::assetEvolution,
         [] { auto a = noWrite(); a.followUp.Status = "continued"; return a; }, false},
        {"no-write targets differing", Rule::assetEvolution,
         [] {
             // With nothing to write, a target on only one side passes, but two different targets
             // fail.
             auto a = noWrite();
             a.evolution->CanonicalTargetAsset = kInstructions;
             a.followUp.TargetAsset = "docs/x.md";
             return a;
         },
         false},
        {"no-write with one target only", Rule::assetEvolution,
         [] { auto a = noWrite(); a.followUp.TargetAsset = "docs/x.md"; return a; }, true},
    };
    for (const Case& c : cases) {
        // The case name is printed on failure, because the loop has no SCOPED_TRACE.
        EXPECT_EQ(check(c.r, c.make()), c.ready) << c.name;
    }
}

TEST(JudgmentReadiness, KeptAndPrimaryLessons) {
    const std::vector<PotentialLesson> lessons = {
        lessonOf("a", kInstructions, "potential"), lessonOf("b", kInstructions, "Selected"),
        lessonOf("c", kInstructions, "applied"), lessonOf("d", kInstructions, "selected"),
    };
    // Only "applied" and "selected", in exact case, are kept, in list order. So "Selected" is left
    // out, and kept holds c then d.
    const std::vector<PotentialLesson> kept = keptPotentialLessons(lessons);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].Lesson, "c");
    EXPECT_EQ(kept[1].Lesson, "d");
    ASSERT_TRUE(primaryLesson(lessons));
    // The primary lesson is the first kept lesson, c. A list whose only decisions are "potential"
    // and "Selected" has none.
    EXPECT_EQ(primaryLesson(lessons)->Lesson, "c");
    EXPECT_FALSE(primaryLesson({lessons[0], lessons[1]}));
}

TEST(JudgmentReadiness, DecisionAndStatusWords) {
    // Asset-evolution decisions are trimmed and compared without regard to case, but spaces inside
    // the word are not accepted. Potential-lesson decisions are not trimmed.
    EXPECT_TRUE(validAssetEvolutionDecision(" Needs-More-Evidence\t"));
    EXPECT_FALSE(validAssetEvolutionDecision("needs more evidence"));
    EXPECT_FALSE(validPotentialLessonDecision(" potential"));

    struct Case {
        const char* status;
        const char* normalized;
        bool terminal;
    } cases[] = {
        {"  Review-Gated ", "review-gated", true},
        {"CONTINUED", "continued", true},
        {"none", "none", true},
        {"pending", "pending", false},
        {"", "", false},
    };
    // Status is trimmed and lowercased. "review-gated", "continued" and "none" are terminal;
    // "pending" and empty are not.
    for (const Case& c : cases) {
        HostFollowUp f;
        f.Status = c.status;
        EXPECT_EQ(normalizedFollowUpStatus(f), c.normalized) << c.status;
        EXPECT_EQ(followUpTerminalStatus(f), c.terminal) << c.status;
    }
}

TEST(JudgmentReadiness, TargetAssetTypeWarning) {
    // Wraps a type in an otherwise default follow-up, which is all the warning looks at besides
    // the target.
    auto followUpOfType = [](std::string type) {
        HostFollowUp f;
        f.TargetAssetType = std::move(type);
        return std::optional<HostFollowUp>(f);
    };
    const std::string normalizedTo = "; helper normalized the review-gated destination to \"VESKARI_AUTO_MANAGED_LESSONS\"";
    struct Case {
        const char* name;
        std::optional<HostFollowUp> followUp;
        std::string target;
        std::string want;
    } cases[] = {
        {"no follow-up", std::nullopt, kInstructions, ""},
        {"another target asset", followUpOfType("docs"), "docs/x.md", ""},
        {"marker", followUpOfType(" VESKARI_AUTO_MANAGED_LESSONS "), kInstructions, ""},
        {"blank type", followUpOfType(" "), " " + kInstructions + " ",
         "agent payload omitted host follow-up target asset type" + normalizedTo},
        {"other type", followUpOfType(" docs "), kInstructions,
         "agent payload used host follow-up target asset type \"docs\"" + normalizedTo},
        {"other type quoted with escapes", followUpOfType("a\"b\\c\td"), kInstructions,
         "agent payload used host follow-up target asset type \"a\\\"b\\\\c\\td\"" + normalizedTo},
    };
    // A warning comes only for the instructions-file target (padded counts) and a type that is not
    // the trimmed marker. A blank type gives the omission text; any other type is trimmed and
    // quoted with escaped quotes, backslashes and tabs.
    for (const Case& c : cases) {
        EXPECT_EQ(selectedLessonTargetAssetTypeWarning(c.followUp, c.target), c.want) << c.name;
    }
}

// The closeout's own checks of a normalized judgment: the first that fails
// is the one recorded.
TEST(JudgmentReadiness, JudgmentDiagnostics) {
    // Expected reasons, in the order the closeout checks them: session, reason, disposition,
    // lessons.
    const std::string mismatch = "audit judgment session id did not match the current session";
    const std::string noReason = "audit judgment is missing a plain language reason";
    const std::string badDisposition = "audit judgment used an invalid disposition";
    const std::string notReady = "audit judgment potential lessons were not ready";
    struct Case {
        const char* what;
        std::function<void(Judgment&)> change;
        std::string want;
    } cases[] = {
        {"a judgment that stands", [](Judgment&) {}, ""},
        {"no session id of its own", [](Judgment& j) { j.SessionID.clear(); }, ""},
        {"another session", [](Judgment& j) { j.SessionID = "s2"; }, mismatch},
        {"the session with blanks around", [](Judgment& j) { j.SessionID = " s1"; }, mismatch},
        {"a blank reason, before the disposition",
         [](Judgment& j) {
             j.PlainLanguageReason = " \t";
             j.Disposition = "maybe";
         },
         noReason},
        {"a disposition in another case", [](Judgment& j) { j.Disposition = "Record"; }, badDisposition},
        {"no kept lesson for a recorded disposition", [](Judgment& j) { j.PotentialLessons[0].Decision = "potential"; },
         notReady},
        {"a kept lesson for a skip", [](Judgment& j) { j.Disposition = "skip"; }, notReady},
    };
    for (const Case& c : cases) {
        // Each case starts from a ready answer stamped with the current session, so only the
        // change can fail a check.
        Judgment j = support::selectedLessonAnswer(kLog);
        j.SessionID = "s1";
        c.change(j);
        EXPECT_EQ(auditJudgmentDiagnosticReason(j, "s1"), c.want) << c.what;
    }
    // Dispositions are matched exactly, with no trimming and no change of case.
    for (std::string_view d : {"skip", "queue", "record"}) EXPECT_TRUE(validDisposition(d)) << d;
    for (std::string_view d : {"", " skip", "Skip", "queued"}) EXPECT_FALSE(validDisposition(d)) << d;
}

// What a later event may reload from the audit log: a record that says which
// stretch of the log was reviewed, and that was not recorded as failing.
TEST(JudgmentReadiness, ReloadableAuditRecords) {
    auto withSlice = [](const char* path, std::int64_t first, std::int64_t last, const char* firstID,
                        const char* lastID) {
        AuditRecord r;
        r.ReviewedSessionLogSlice = ReviewedSessionLogSlice{"full-current-session-log", path, first, last, firstID,
                                                            lastID};
        return r;
    };
    struct SliceCase {
        AuditRecord record;
        bool want;
    } slices[] = {
        {withSlice("log", 1, 1, "", ""), true},
        {withSlice("log", 2, 1, "", ""), false},
        {withSlice("log", 1, 0, "e1", ""), false},
        {withSlice("log", 1, 0, "e1", "e2"), true},
        {withSlice(" ", 1, 3, "e1", "e2"), false},
        {AuditRecord{}, false},
    };
    for (const auto& c : slices) EXPECT_EQ(auditRecordReviewedSliceStopReady(c.record), c.want);

    // The status may be empty, or "accepted" after trimming in any letter case; any other word, or
    // trailing punctuation, fails.
    for (auto [status, want] : std::initializer_list<std::pair<const char*, bool>>{
             {"", true}, {" Accepted ", true}, {"ACCEPTED", true}, {"invalid", false}, {"accepted.", false}}) {
        AuditRecord r;
        r.CloseoutStatus = status;
        EXPECT_EQ(auditRecordAcceptedForReload(r), want) << status;
    }

    // Reloading needs both a ready slice and an accepted status.
    AuditRecord both = slices[0].record;
    EXPECT_TRUE(reloadableAuditRecord(both));
    both.CloseoutStatus = "invalid";
    EXPECT_FALSE(reloadableAuditRecord(both));
    EXPECT_FALSE(reloadableAuditRecord(AuditRecord{})) << "no slice";
}

TEST(JudgmentReadiness, ExpectedDirectLogPaths) {
    // A trailing "-log.md" is replaced by "-audit.md", and only the last one, so
    // "/w/s-log.md-log.md" gives "/w/s-log.md-audit.md". Without that ending, "-audit.md" is
    // appended, so "/w/s.md" gives "/w/s.md-audit.md".
    EXPECT_EQ(expectedDirectLogPaths(kLog), (std::array<std::string, 2>{kLog, kAudit}));
    EXPECT_EQ(expectedDirectLogPaths("/w/s-log.md-log.md"),
              (std::array<std::string, 2>{"/w/s-log.md-log.md", "/w/s-log.md-audit.md"}));
    EXPECT_EQ(expectedDirectLogPaths("/w/s.md"), (std::array<std::string, 2>{"/w/s.md", "/w/s.md-audit.md"}));
}

}  // namespace
}  // namespace tarnwell
