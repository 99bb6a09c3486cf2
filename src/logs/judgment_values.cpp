/*
 * Turns the machine-readable fields of a judgment into their stored form. Each public function
 * first unquotes and trims the value, then markdownLinkParts splits a "[label](target)" link, and
 * the path, session-id and asset rules each pick the label, the target or the whole text from it.
 * Lesson targets fall back to the instructions file, and a follow-up counts as empty only when all
 * its text fields are blank and it has no writes.
 */
#include "logs/judgment_values.h"

#include "base/text.h"
#include "base/utf8.h"
#include "json/value.h"
#include "markdown/reader.h"
#include "store/session_files.h"

namespace tarnwell {

namespace {

std::string_view unquotedTrimmed(std::string_view value) { return trimSpace(markdownUnquoteInline(value)); }

// The ending of a session-log file name, worked out at compile time;
// canonicalSessionIdentifierValue cuts it off.
constexpr std::string_view kSessionLogSuffix = sessionFileSuffix(kSessionLogFile);

// Last element of a slash-separated path; trailing slashes do not count and
// a path of slashes only gives "/".
std::string_view lastPathElement(std::string_view p) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    // Only a path of slashes reaches "/" here, since the loop stops at one character; "a/b//"
    // trims to "a/b" and gives "b".
    if (p == "/") return p;
    std::size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

}  // namespace

MarkdownLink markdownLinkParts(std::string_view value) {
    std::string_view t = unquotedTrimmed(value);
    // The text must open with '[' and close with ')'.
    if (!t.starts_with('[') || !t.ends_with(')')) return {};
    std::size_t p = t.find("](");
    // "[](x)" has "](" at 1 and is no link; "[a](b)" has it at 2 and gives label "a" and target
    // "b".
    if (p == std::string_view::npos || p < 2) return {};
    return MarkdownLink{
        .Label = trimmed(t.substr(1, p - 1)),
        .Target = trimmed(t.substr(p + 2, t.size() - 1 - (p + 2))),
        .IsLink = true,
    };
}

// Plain text comes back unchanged; "[notes](docs/n.md)" gives "docs/n.md", and "[docs/n.md]()"
// gives its label.
std::string canonicalMachineReadablePathValue(std::string_view value) {
    std::string_view t = unquotedTrimmed(value);
    if (t.empty()) return {};
    MarkdownLink link = markdownLinkParts(t);
    if (!link.IsLink) return std::string(t);
    return link.Target.empty() ? link.Label : link.Target;
}

std::string canonicalSessionIdentifierValue(std::string_view value) {
    std::string p = canonicalMachineReadablePathValue(value);
    if (p.empty()) return {};
    std::string_view base = lastPathElement(p);
    // Only the last path element is tested and returned, so a path ending in a session-log file
    // name gives the bare id, folders dropped; any other value keeps its whole path.
    if (base.ends_with(kSessionLogSuffix)) return std::string(base.substr(0, base.size() - kSessionLogSuffix.size()));
    return p;
}

std::string normalizeRefinesExistingLesson(std::string_view value) {
    std::string_view t = unquotedTrimmed(value);
    const std::string lower = toLowerUnicode(t);
    // The null words are compared lowercased, so "None" and "N/A" give empty text too; any other
    // text keeps its own case.
    if (lower.empty() || lower == "na" || lower == "n/a" || lower == "nil" || lower == "none" || lower == "null") {
        return {};
    }
    return std::string(t);
}

std::string canonicalMachineReadableAssetValue(std::string_view value) {
    std::string_view t = unquotedTrimmed(value);
    if (t.empty()) return {};
    MarkdownLink link = markdownLinkParts(t);
    // A link with an empty target, like plain text, is kept whole.
    if (!link.IsLink || link.Target.empty()) return std::string(t);
    // "[a.md](a.md)" gives "a.md"; "[guide](a.md)" stays whole so that its label survives.
    if (link.Label.empty() || link.Label == link.Target) return link.Target;
    return std::string(t);
}

std::vector<PotentialLesson> canonicalizedPotentialLessonTargetAssets(std::vector<PotentialLesson> lessons) {
    for (PotentialLesson& lesson : lessons) {
        lesson.TargetAsset = canonicalMachineReadableAssetValue(lesson.TargetAsset);
        // A target that canonicalizes to blank, including one that was blank, becomes
        // kCopilotInstructionsPath.
        if (isBlank(lesson.TargetAsset)) lesson.TargetAsset = kCopilotInstructionsPath;
    }
    return lessons;
}

bool hostFollowUpEmpty(const std::optional<HostFollowUp>& followUp) {
    if (!followUp) return true;
    const HostFollowUp& f = *followUp;
    // Writes counts only by being empty; its entries are not checked for being blank.
    return isBlank(f.Status) && isBlank(f.Coordinator) && isBlank(f.TargetAsset) && isBlank(f.TargetAssetType) &&
           isBlank(f.Route) && isBlank(f.Summary) && isBlank(f.CompletedAt) && isBlank(f.NoWriteReason) &&
           f.Writes.empty();
}

}  // namespace tarnwell
