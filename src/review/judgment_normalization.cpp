#include "review/judgment_normalization.h"

#include <unordered_set>

#include "base/text.h"
#include "model/event.h"
#include "logs/audit_reader.h"
#include "logs/judgment_values.h"
#include "logs/reviewed_slice.h"
#include "review/judgment_readiness.h"
#include "review/review_words.h"

namespace tarnwell {

namespace {

template <class T>
struct KeptOrReplaced {
    T Value;
    bool Kept = false;  // false: the answer's was replaced by the program's own
};

struct AssetCloseout {
    std::optional<tarnwell::AssetEvolution> AssetEvolution;
    std::optional<tarnwell::HostFollowUp> HostFollowUp;
};

struct SelectedLessonCheck {
    // The valid lessons are the kept lessons with text, aimed at the
    // instructions file; what the closeout needs of them is the first one
    // and their persistence keys.
    std::optional<PotentialLesson> Primary;
    std::unordered_set<std::string> ValidKeys;
    std::vector<std::string> Notes;        // go into the telemetry
    std::vector<std::string> Diagnostics;  // go to the closeout
};

constexpr std::string_view kScopeReplaced =
    "helper normalized reviewed evidence scope to preserve helper-owned path invariants";
constexpr std::string_view kNoLessonForWrite = "agent payload did not select a lesson for a write-bearing disposition";
constexpr std::string_view kMissingNoWriteReason = "agent payload is missing an explicit no-write reason";
constexpr std::string_view kNoWriteReplaced =
    "helper normalized asset evolution and host follow-up to preserve no-write closeout invariants";
constexpr std::string_view kLessonWithoutText = "agent payload selected a lesson without lesson text";
constexpr std::string_view kSelectedLessonReplaced =
    "helper normalized asset evolution and host follow-up to preserve selected-lesson closeout invariants";

// Appends each text not yet in the list, in order. An answer may list any
// number of lessons, each with a note: the list's texts are looked up in a
// set, not searched once per note.
void appendEachOnce(std::vector<std::string>& list, const std::vector<std::string>& texts) {
    std::unordered_set<std::string> present(list.begin(), list.end());
    for (const std::string& text : texts) {
        if (present.insert(text).second) list.push_back(text);
    }
}

// The program's own scope for the session log path; the answer's evidence
// summary is kept when it has one.
ReviewedEvidenceScope helperOwnedReviewedEvidenceScope(std::string_view sessionLogPath,
                                                       const std::optional<ReviewedEvidenceScope>& answered) {
    const auto paths = expectedDirectLogPaths(sessionLogPath);
    ReviewedEvidenceScope s;
    s.Scope = std::string(kFullCurrentSessionLogScope);
    s.SessionLogPath = std::string(sessionLogPath);
    s.IncludesEventHistory = true;
    s.IncludesPriorSameSessionJudgments = true;
    s.DirectLogReadPolicy = std::string(kDirectLogReadPolicy);
    s.DirectLogPathsRead = {paths[0], paths[1]};
    s.UserFacingLogReadPrompted = false;
    s.SemanticReviewMode = std::string(kSemanticOutcomeReviewMode);
    s.ToolBasedReviewUsed = false;
    s.SelfLearningExecutionLogged = false;
    s.SelfLearningEvidencePolicy = "suppressed-at-source";
    s.UnavoidablePostBoundaryEvidenceExcluded = true;
    s.SelfLearningEvidenceSummary = answered && !isBlank(answered->SelfLearningEvidenceSummary)
                                        ? trimmed(answered->SelfLearningEvidenceSummary)
                                        : std::string(kDefaultEvidenceSummary);
    return s;
}

// The answer's scope when it is stop-ready for the session log path (bound
// to that path), else the program's own.
KeptOrReplaced<ReviewedEvidenceScope> mergedReviewedEvidenceScope(
    std::string_view sessionLogPath, const std::optional<ReviewedEvidenceScope>& answered) {
    if (!reviewedEvidenceScopeStopReady(answered, sessionLogPath)) {
        return {helperOwnedReviewedEvidenceScope(sessionLogPath, answered), false};
    }
    ReviewedEvidenceScope s = *answered;
    s.SessionLogPath = std::string(sessionLogPath);
    s.UserFacingLogReadPrompted = false;
    s.UnavoidablePostBoundaryEvidenceExcluded = true;
    return {std::move(s), true};
}

AssetEvolution defaultNoWriteAssetEvolution(std::string_view reason) {
    AssetEvolution a;
    a.Decision = std::string(word(AssetDecision::None));
    a.NoWriteReason = std::string(reason);
    return a;
}

HostFollowUp defaultNoWriteHostFollowUp(std::string_view reason) {
    HostFollowUp f;
    f.Status = std::string(word(FollowUpStatus::None));
    f.NoWriteReason = std::string(reason);
    return f;
}

AssetEvolution defaultReviewGatedAssetEvolution(const PotentialLesson& lesson) {
    AssetEvolution a;
    a.Decision = std::string(word(AssetDecision::ReviewGated));
    a.Lesson = lesson.Lesson;
    a.LessonDecision = lesson.Decision;
    a.CanonicalTargetAsset = lesson.TargetAsset;
    a.NoWriteReason = std::string(kDelegatedNoWriteReason);
    return a;
}

HostFollowUp defaultReviewGatedHostFollowUp(const PotentialLesson& lesson, std::string_view now) {
    HostFollowUp f;
    f.Status = std::string(word(FollowUpStatus::ReviewGated));
    f.TargetAsset = lesson.TargetAsset;
    f.TargetAssetType = std::string(kManagedLessonsMarker);
    f.Route = std::string(kReviewGatedRoute);
    f.Summary = std::string(kReviewGatedSummary);
    f.CompletedAt = std::string(now);
    f.NoWriteReason = std::string(kDelegatedNoWriteReason);
    return f;
}

// The answer's asset evolution and host follow-up when they agree with the
// no-write case, else the no-write defaults for the reason.
KeptOrReplaced<AssetCloseout> preservedNoWriteCloseout(const std::optional<AssetEvolution>& evolution,
                                                       const std::optional<HostFollowUp>& followUp,
                                                       std::string_view noWriteReason) {
    if (!followUp || !followUpTerminalStatus(*followUp) ||
        !assetEvolutionStopReady(evolution, word(Disposition::Skip), {}, *followUp)) {
        return {{defaultNoWriteAssetEvolution(noWriteReason), defaultNoWriteHostFollowUp(noWriteReason)}, false};
    }
    return {{evolution, followUp}, true};
}

// The answer's asset evolution and host follow-up when they agree with the
// primary valid lesson (a follow-up without a completion time gets now),
// else the review-gated defaults.
KeptOrReplaced<AssetCloseout> preservedSelectedLessonCloseout(const std::optional<AssetEvolution>& evolution,
                                                              const std::optional<HostFollowUp>& followUp,
                                                              std::string_view disposition,
                                                              const PotentialLesson& primary, std::string_view now) {
    if (!followUp || !followUpTerminalStatus(*followUp) ||
        !assetEvolutionStopReady(evolution, disposition, {primary}, *followUp)) {
        return {{defaultReviewGatedAssetEvolution(primary), defaultReviewGatedHostFollowUp(primary, now)}, false};
    }
    AssetCloseout kept{evolution, followUp};
    if (isBlank(kept.HostFollowUp->CompletedAt)) kept.HostFollowUp->CompletedAt = std::string(now);
    return {std::move(kept), true};
}

// Lesson, refined lesson, target and decision, trimmed, joined with NUL.
std::string lessonPersistenceKey(std::string_view lesson, std::string_view refines, std::string_view target,
                                 std::string_view decision) {
    std::string key(trimSpace(lesson));
    for (std::string_view part : {refines, target, decision}) {
        key.push_back('\0');
        key.append(trimSpace(part));
    }
    return key;
}

std::string lessonPersistenceKey(const PotentialLesson& lesson) {
    return lessonPersistenceKey(lesson.Lesson, lesson.RefinesExistingLesson, lesson.TargetAsset, lesson.Decision);
}

SelectedLessonCheck structurallyValidSelectedLessons(const std::vector<PotentialLesson>& lessons) {
    SelectedLessonCheck out;
    const std::string normalizedTo = "; helper normalized the lesson to " + quotedText(kCopilotInstructionsPath);
    for (const PotentialLesson& lesson : lessons) {
        if (!isKeptDecision(lesson.Decision)) continue;
        if (isBlank(lesson.Lesson)) {
            out.Diagnostics.emplace_back(kLessonWithoutText);
            continue;
        }
        const std::string_view target = trimSpace(lesson.TargetAsset);
        if (target != kCopilotInstructionsPath) {
            out.Notes.push_back("agent payload selected target asset " + quotedText(target) + normalizedTo);
        }
        // Each valid lesson is looked for by its key once per kept lesson,
        // and an answer may list any number of them: a set, not a search.
        out.ValidKeys.insert(
            lessonPersistenceKey(lesson.Lesson, lesson.RefinesExistingLesson, kCopilotInstructionsPath, lesson.Decision));
        if (!out.Primary) {
            out.Primary = lesson;
            out.Primary->TargetAsset = std::string(kCopilotInstructionsPath);
        }
    }
    return out;
}

// The lessons to store: others unchanged, kept ones aimed at the
// instructions file and kept when their key is among the valid lessons'
// (so kept ones without text are dropped).
std::vector<PotentialLesson> canonicalizedPotentialLessonsForPersistence(
    std::vector<PotentialLesson> lessons, const std::unordered_set<std::string>& validKeys) {
    std::size_t kept = 0;
    for (PotentialLesson& lesson : lessons) {
        if (isKeptDecision(lesson.Decision)) {
            lesson.TargetAsset.assign(kCopilotInstructionsPath);
            if (!validKeys.contains(lessonPersistenceKey(lesson))) continue;
        }
        if (&lesson != &lessons[kept]) lessons[kept] = std::move(lesson);
        ++kept;
    }
    lessons.erase(lessons.begin() + static_cast<std::ptrdiff_t>(kept), lessons.end());
    return lessons;
}

// Whether the payload's last non-blank line, trimmed, is exactly the line.
bool rawPayloadEndsWithExactLine(std::string_view rawPayload, std::string_view line) {
    std::string_view rest = trimSpace(rawPayload);
    while (!rest.empty()) {
        const std::size_t feed = rest.rfind('\n');
        const std::string_view piece = feed == std::string_view::npos ? rest : rest.substr(feed + 1);
        rest = feed == std::string_view::npos ? std::string_view{} : rest.substr(0, feed);
        if (isBlank(piece)) continue;
        return trimSpace(piece) == line;
    }
    return false;
}

// A note when an answer that selects a lesson does not end with the
// directive line; empty text otherwise.
std::string selectedLessonWriteDirectiveWarning(std::string_view rawPayload, std::string_view disposition) {
    if (disposition == word(Disposition::Skip) || rawPayloadEndsWithExactLine(rawPayload, kLessonWriteDirectiveLine)) {
        return {};
    }
    return "agent payload used a trailing write directive that does not target the Veskari managed lesson block; "
           "helper expected " +
           quotedText(kLessonWriteDirectiveLine);
}

// The judgment record of an "accepted" or "invalid" closeout, without its
// status and reason. The reviewed slice is the session log's as the
// closeout found it, before it empties or cuts the log back.
AuditRecord buildAuditRecord(const State& st, Judgment j, const CloseoutFindings& found) {
    AuditRecord r;
    r.TS = found.Now;
    r.EntryType = std::string(kAuditJudgmentEntryType);
    r.SessionID = st.SessionID;
    const ReviewedEvidenceScope* scope = j.ReviewedEvidenceScope ? &*j.ReviewedEvidenceScope : nullptr;
    if (scope != nullptr) r.SessionLogPath = scope->SessionLogPath;
    r.ExpectedRootTurnID = st.CurrentRootTurnID;
    r.ObservedRootTurnID = j.RootTurnID;
    r.ReviewedSessionLogSlice = buildReviewedSessionLogSlice(found.SessionLogPath, scope, found.SessionLog);
    r.Judgment = std::move(j);
    return r;
}
}  // namespace

NormalizedJudgment finalizeHelperOwnedJudgment(const State& st, const Judgment& answer, const CloseoutFindings& found) {
    Judgment j = answer;
    std::vector<std::string> diagnostics;

    // Bound to this session and root turn, whatever the answer said.
    j.SessionID = st.SessionID;
    j.RootTurnID = st.CurrentRootTurnID;
    if (isBlank(j.TS)) j.TS = found.Now;

    j.PotentialLessons = canonicalizedPotentialLessonTargetAssets(std::move(j.PotentialLessons));

    auto scope = mergedReviewedEvidenceScope(found.SessionLogPath, j.ReviewedEvidenceScope);
    j.ReviewedEvidenceScope = std::move(scope.Value);
    if (!scope.Kept) diagnostics.emplace_back(kScopeReplaced);

    auto finish = [&]() {
        return NormalizedJudgment{buildAuditRecord(st, std::move(j), found), std::move(diagnostics)};
    };

    if (!hasKeptLesson(j.PotentialLessons)) {
        if (j.Disposition != word(Disposition::Skip)) {
            diagnostics.emplace_back(kNoLessonForWrite);
            return finish();
        }
        const std::string reason = trimmed(j.PlainLanguageReason);
        if (reason.empty()) {
            diagnostics.emplace_back(kMissingNoWriteReason);
            return finish();
        }
        auto closeout = preservedNoWriteCloseout(j.AssetEvolution, j.HostFollowUp, reason);
        j.AssetEvolution = std::move(closeout.Value.AssetEvolution);
        j.HostFollowUp = std::move(closeout.Value.HostFollowUp);
        if (!closeout.Kept) diagnostics.emplace_back(kNoWriteReplaced);
        return finish();
    }

    SelectedLessonCheck selected = structurallyValidSelectedLessons(j.PotentialLessons);
    diagnostics.insert(diagnostics.end(), selected.Diagnostics.begin(), selected.Diagnostics.end());
    if (!selected.Primary) return finish();

    std::vector<std::string> notes = std::move(selected.Notes);
    if (std::string w = selectedLessonTargetAssetTypeWarning(j.HostFollowUp, selected.Primary->TargetAsset);
        !w.empty()) {
        notes.push_back(std::move(w));
    }
    if (std::string w = selectedLessonWriteDirectiveWarning(j.RawPayload, j.Disposition); !w.empty()) {
        notes.push_back(std::move(w));
    }
    if (!notes.empty()) {
        if (!j.Telemetry) j.Telemetry = JudgmentTelemetry{};
        appendEachOnce(j.Telemetry->ValidationDiagnostics, notes);
        j.Telemetry->ValidationOutcome = std::string(kTargetNormalizationOutcome);
    }

    j.PotentialLessons = canonicalizedPotentialLessonsForPersistence(std::move(j.PotentialLessons), selected.ValidKeys);

    auto closeout =
        preservedSelectedLessonCloseout(j.AssetEvolution, j.HostFollowUp, j.Disposition, *selected.Primary, found.Now);
    j.AssetEvolution = std::move(closeout.Value.AssetEvolution);
    j.HostFollowUp = std::move(closeout.Value.HostFollowUp);
    if (!closeout.Kept) diagnostics.emplace_back(kSelectedLessonReplaced);
    return finish();
}

}  // namespace tarnwell
