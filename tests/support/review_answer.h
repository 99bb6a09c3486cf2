#pragma once
// Review agent answers that the closeout accepts, for tests that drive the
// whole review loop through the built program.
#include <string>

namespace tarnwell::support {

// The reviewed evidence scope of an answer that read both logs directly,
// as the closeout wants it.
inline std::string reviewedScopeMarkdown(const std::string& log, const std::string& audit) {
    return "### Reviewed Evidence Scope\n"
           "- Scope: `full-current-session-log`\n"
           "- Session Log: `" + log + "`\n"
           "- Includes Event History: `true`\n"
           "- Includes Prior Same Session Judgments: `true`\n"
           "- Direct Log Read Policy: `read-veskari-logs-directly`\n"
           "- Direct Log Paths Read:\n"
           "  - `" + log + "`\n"
           "  - `" + audit + "`\n"
           "- User Facing Log Read Prompted: `false`\n"
           "- Semantic Review Mode: `semantic-outcome-review`\n"
           "- Tool Based Review Used: `false`\n"
           "- Self-Learning Execution Logged: `false`\n"
           "- Self-Learning Evidence Policy: `suppressed-at-source`\n"
           "- Unavoidable Post-Boundary Evidence Excluded: `true`\n"
           "- Self-Learning Evidence Summary: `Read both logs directly.`\n\n";
}

// The review agent's answer for turn-00001 of session s1, as the launch
// call's tool response carries it: a judgment that selects a lesson and
// hands its write to the root agent, ending with the directive line. `log`
// and `audit` are the session's log paths the review read.
inline std::string lessonSelectingReviewAnswer(const std::string& log, const std::string& audit) {
    const std::string lesson = "Search for every caller before renaming a function.";
    return "I read the session log and the audit log.\n\n"
           "## Veskari Audit Judgment\n\n"
           "- Session: `s1`\n"
           "- Turn: `turn-00001`\n"
           "- Disposition: `record`\n"
           "- Plain Language Reason: `The agent found the one caller before renaming, so nothing broke.`\n\n"
           "### Judgment Summary\n"
           "- Summary: `A safe rename: search first, then change.`\n\n" +
           reviewedScopeMarkdown(log, audit) +
           "### Potential Lessons\n"
           "#### Potential Lesson 1\n"
           "- Lesson: `" + lesson + "`\n"
           "- Target Asset: `.github/copilot-instructions.md`\n"
           "- Decision: `selected`\n\n"
           "### Asset Evolution\n"
           "- Decision: `review-gated`\n"
           "- Lesson: `" + lesson + "`\n"
           "- Lesson Decision: `selected`\n"
           "- Canonical Target Asset: `.github/copilot-instructions.md`\n"
           "- No Write Reason: `lesson write delegated to root agent`\n\n"
           "### Host Follow-Up\n"
           "- Status: `review-gated`\n"
           "- Target Asset: `.github/copilot-instructions.md`\n"
           "- Target Asset Type: `VESKARI_AUTO_MANAGED_LESSONS`\n"
           "- Route: `update-copilot-instructions`\n"
           "- No Write Reason: `lesson write delegated to root agent`\n\n"
           "REQUIRED: Before continuing you must write, refine, or remove the selected semantic lesson content "
           "inside the Veskari managed lesson block in .github/copilot-instructions.md.\n";
}

// An answer for the same turn that keeps no lesson, with the no-write
// closeout the program expects for it: the closeout accepts it and cuts the
// session log back.
inline std::string noLessonReviewAnswer(const std::string& log, const std::string& audit) {
    const std::string reason = "The turn went as asked; nothing in it is worth a lesson.";
    return "I read the session log and the audit log.\n\n"
           "## Veskari Audit Judgment\n\n"
           "- Session: `s1`\n"
           "- Turn: `turn-00001`\n"
           "- Disposition: `skip`\n"
           "- Plain Language Reason: `" + reason + "`\n\n"
           "### Judgment Summary\n"
           "- Summary: `A plain rename.`\n\n" +
           reviewedScopeMarkdown(log, audit) +
           "### Potential Lessons\n"
           "- Status: `none`\n\n"
           "### Asset Evolution\n"
           "- Decision: `none`\n"
           "- No Write Reason: `" + reason + "`\n\n"
           "### Host Follow-Up\n"
           "- Status: `none`\n"
           "- Completed At: `2026-06-02T08:00:40Z`\n"
           "- No Write Reason: `" + reason + "`\n";
}

}  // namespace tarnwell::support
