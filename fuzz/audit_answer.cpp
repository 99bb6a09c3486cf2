// Fuzz target: the audit answer parser, and the JSON form in which its
// judgment is kept as the session's pending judgment.
//
// The input is a review answer (after a first byte that picks the session
// id). Whatever record the parser takes from it belongs to the session,
// carries a judgment, is the same on a second parse, and none of the
// judgment's texts holds a record heading at the start of a line (such a
// line would open a record of its own wherever the text is written back).
// The judgment's JSON text reads back as the same judgment.
//
// The input's pieces (split at NUL bytes) also fill every field of a
// judgment directly, whose JSON text must read back the same.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "fuzz_check.h"
#include "json/reader.h"
#include "json/record_reader.h"
#include "json/record_writer.h"
#include "json/writer.h"
#include "model/judgment.h"
#include "logs/audit_reader.h"
#include "markdown/writer.h"

namespace {

using namespace tarnwell;

// The judgment's JSON form, as the state file keeps the pending judgment.
std::string judgmentJson(const Judgment& j) {
    json::Writer w;
    json::writeRecord(w, j);
    return std::move(w.out);
}

void checkJudgmentRoundTrip(const Judgment& j) {
    const std::string text = judgmentJson(j);
    auto back = json::readRecordJson<Judgment>(text, "judgment");
    FUZZ_CHECK(back.has_value(), text + " / " + (back ? std::string() : back.error().message));
    FUZZ_CHECK(*back == j, text + " / read back as " + judgmentJson(*back));
}

// Every text of the judgment, found through its JSON form so that no field
// is left out.
void collectTexts(const json::Value& v, std::vector<std::string>& out) {
    if (v.isString()) out.push_back(v.string);
    for (const json::Value& item : v.array) collectTexts(item, out);
    for (const json::Member& m : v.object) collectTexts(m.second, out);
}

void checkNoRecordHeadingLine(const Judgment& j) {
    auto value = json::parseJson(judgmentJson(j));
    FUZZ_CHECK(value.has_value(), "judgment JSON");
    std::vector<std::string> texts;
    collectTexts(*value, texts);
    for (const std::string& text : texts) {
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find('\n', start);
            std::string_view line = trimSpace(std::string_view(text).substr(start, end - start));
            FUZZ_CHECK(!line.starts_with(kAuditJudgmentHeading) && !line.starts_with(kSessionEventHeading), text);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

void checkAnswer(std::string_view answer, std::string_view sessionID) {
    const std::optional<AuditRecord> record = parseLatestAuditMarkdownCandidateRecord(answer, sessionID);
    FUZZ_CHECK(record == parseLatestAuditMarkdownCandidateRecord(answer, sessionID), answer);
    if (!record) return;
    FUZZ_CHECK(record->EntryType == "audit_judgment", record->EntryType);
    FUZZ_CHECK(record->Judgment.has_value(), answer);
    FUZZ_CHECK(record->SessionID.empty() || record->SessionID == sessionID, record->SessionID);
    FUZZ_CHECK(record->Judgment->SessionID.empty() || record->Judgment->SessionID == sessionID,
               record->Judgment->SessionID);
    checkNoRecordHeadingLine(*record->Judgment);
    // The answer comes from JSON text, so it is well-formed UTF-8; only then
    // can its texts pass through the JSON writer unchanged.
    if (json::isValidUtf8(answer)) checkJudgmentRoundTrip(*record->Judgment);
}

// Hands out the input's pieces as field values.
struct Pieces {
    std::vector<std::string> items;
    std::size_t next = 0;

    std::string text() { return next < items.size() ? json::toValidUtf8(items[next++]) : std::string(); }
    std::vector<std::string> list() {
        std::vector<std::string> out;
        std::string all = text();
        for (std::size_t start = 0; !all.empty() && start <= all.size();) {
            std::size_t end = all.find('\x01', start);
            if (end == std::string::npos) end = all.size();
            out.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    std::optional<std::int64_t> integer() {
        if (next >= items.size()) return std::nullopt;
        const std::string& raw = items[next++];
        if (raw.empty()) return std::nullopt;
        std::int64_t n = 0;
        std::memcpy(&n, raw.data(), raw.size() < sizeof n ? raw.size() : sizeof n);
        return n;
    }
    bool flag() { return next < items.size() && items[next++].size() % 2 == 1; }
    bool more() const { return next < items.size(); }
};

Judgment judgmentFromPieces(std::string_view input) {
    Pieces p;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        p.items.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    Judgment j;
    j.SessionID = p.text();
    j.RootTurnID = p.text();
    j.Disposition = p.text();
    j.Summary = p.text();
    j.PlainLanguageReason = p.text();
    j.RawPayload = p.text();
    j.TS = p.text();
    if (p.flag()) {
        JudgmentSemanticEvaluation& e = j.SemanticEvaluation.emplace();
        e.LikelyUserIntent = p.text();
        e.EvaluationResult = p.text();
        while (p.flag()) e.Signals.push_back(SemanticSignal{p.text(), p.text()});
    }
    if (p.flag()) {
        ReviewedEvidenceScope& s = j.ReviewedEvidenceScope.emplace();
        s.Scope = p.text();
        s.SessionLogPath = p.text();
        s.IncludesEventHistory = p.flag();
        s.IncludesPriorSameSessionJudgments = p.flag();
        s.DirectLogReadPolicy = p.text();
        s.DirectLogPathsRead = p.list();
        s.UserFacingLogReadPrompted = p.flag();
        s.SemanticReviewMode = p.text();
        s.ToolBasedReviewUsed = p.flag();
        s.SelfLearningExecutionLogged = p.flag();
        s.SelfLearningEvidencePolicy = p.text();
        s.UnavoidablePostBoundaryEvidenceExcluded = p.flag();
        s.SelfLearningEvidenceSummary = p.text();
    }
    while (p.flag()) {
        PotentialLesson& l = j.PotentialLessons.emplace_back();
        l.Lesson = p.text();
        l.RefinesExistingLesson = p.text();
        l.TargetAsset = p.text();
        l.Decision = p.text();
        if (p.flag()) {
            LessonEvaluationScores& s = l.EvaluationScores.emplace();
            s.SelectedFamily = p.text();
            s.SelectedSystem = p.text();
            s.Verdict = p.text();
            if (p.flag()) s.HardFail = p.flag();
            s.EdgeScore = p.integer();
            s.SurvivalScore = p.integer();
            s.EvolutionScore = p.integer();
            s.DecisiveMove = p.text();
            s.MostSeriousWeakness = p.text();
            s.Evidence = p.list();
            s.BriefRationale = p.text();
            while (p.flag()) s.ScoreEntries.push_back(LessonScoreEntry{p.text(), p.integer(), p.integer()});
        }
    }
    if (p.flag()) {
        AssetEvolution& a = j.AssetEvolution.emplace();
        a.Decision = p.text();
        a.Lesson = p.text();
        a.LessonDecision = p.text();
        a.CanonicalTargetAsset = p.text();
        a.ActualWrites = p.list();
        a.NoWriteReason = p.text();
    }
    if (p.flag()) {
        HostFollowUp& h = j.HostFollowUp.emplace();
        h.Status = p.text();
        h.Coordinator = p.text();
        h.TargetAsset = p.text();
        h.TargetAssetType = p.text();
        h.Route = p.text();
        h.Summary = p.text();
        h.CompletedAt = p.text();
        h.Writes = p.list();
        h.NoWriteReason = p.text();
    }
    if (p.flag()) {
        JudgmentTelemetry& t = j.Telemetry.emplace();
        t.ValidationOutcome = p.text();
        t.ValidationDiagnostics = p.list();
        t.PromotionDisposition = p.text();
        t.ConvergenceStatus = p.text();
        t.FailurePatternLabel = p.text();
        t.LikelyRootCauseClass = p.text();
        t.GuardrailCandidateHint = p.text();
    }
    return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kSessions[] = {"s1", "", " s1", "session-a"};
    const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    checkAnswer(answer, kSessions[data[0] % 4]);
    checkJudgmentRoundTrip(judgmentFromPieces(answer));
    return 0;
}
