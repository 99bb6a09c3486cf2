#pragma once
// Canonical forms of the machine-readable values of a judgment (paths,
// session ids, asset names, lesson references). Whoever wrote the value may
// have left it bare, in backticks or as a markdown link; these functions
// give the one form that is stored and compared.
#include <string>
#include <string_view>
#include <vector>

#include "model/judgment.h"

namespace tarnwell {

// The file every kept lesson is written to.
inline constexpr std::string_view kCopilotInstructionsPath = ".github/copilot-instructions.md";

struct MarkdownLink {
    std::string Label;
    std::string Target;
    bool IsLink = false;
};

// Label and target of "[label](target)", both trimmed; a text that is no
// link gives two empty texts. Only the first "](" splits, so a target may
// hold brackets and parentheses of its own.
MarkdownLink markdownLinkParts(std::string_view value);

// A path: a link gives its target, or its label when the target is empty.
std::string canonicalMachineReadablePathValue(std::string_view value);

// A session id: the session part of a session-log file name ("<id>-log.md"),
// otherwise the canonical path value whole.
std::string canonicalSessionIdentifierValue(std::string_view value);

// The lesson a potential lesson refines; the null words ("none", "n/a", ...)
// give empty text.
std::string normalizeRefinesExistingLesson(std::string_view value);

// An asset name: a link collapses to its target only when its label is empty
// or the target itself; a labelled link stays whole.
std::string canonicalMachineReadableAssetValue(std::string_view value);

// A copy of the lessons with each target asset canonical, a blank one set to
// the instructions file. No lessons give an empty list.
std::vector<PotentialLesson> canonicalizedPotentialLessonTargetAssets(std::vector<PotentialLesson> lessons);

// Whether a host follow-up carries nothing (an absent one carries nothing):
// the audit reader drops such a follow-up, the closeout rules build on it.
bool hostFollowUpEmpty(const std::optional<HostFollowUp>& followUp);

}  // namespace tarnwell
