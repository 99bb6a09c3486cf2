/*
 * Builds, writes and removes the per-session review-request file, and rewrites paths for the
 * review agent relative to the workspace. The persist step first checks that the state has a
 * session id and a root turn. It then creates the directory and fills the request with
 * workspace-relative session-log and instructions paths. Finally it writes the request as indented
 * JSON and returns the file's path. Clearing the request treats an already absent file as success,
 * and the subagent context names the request file in the same relative form.
 */
#include "review/review_request.h"

#include <optional>

#include "base/text.h"
#include "json/record_writer.h"
#include "model/event.h"
#include "os/fs.h"
#include "store/paths.h"

namespace tarnwell {

namespace {

// Two-space indented JSON, every key always written, one final line feed.
std::string marshalSelfLearningReviewRequest(const SelfLearningReviewRequest& request) {
    // Indentation is switched on before the record is written, because the writer reads it while
    // serializing.
    json::Writer w;
    w.indent = true;
    json::writeRecord(w, request);
    w.out.push_back('\n');
    return std::move(w.out);
}

}  // namespace

std::string workspaceRelativePath(std::string_view workspace, std::string_view path) {
    const std::string_view base = trimSpace(workspace);
    // When the workspace is blank, the path is returned exactly as given, untrimmed.
    if (base.empty()) return std::string(path);
    // The relative path is computed from the path text alone, e.g. workspace "/w" and path
    // "/w/a/b" give "a/b".
    std::optional<std::string> rel = relativePathLexical(base, path);
    // A path outside the workspace is handed over as it was given.
    if (!rel || *rel == ".." || rel->starts_with("../")) return std::string(path);
    // Reached only for paths inside the workspace, e.g. "/w/x" gives "x", while "/x" gives "../x"
    // and is returned above unchanged.
    return *rel;
}

Result<std::string> persistSelfLearningReviewRequest(std::string_view root, std::string_view workspace,
                                                     const State& st, std::string_view requestedAt) {
    // Both checks run before any directory or file is created, so a failed call leaves nothing on
    // disk.
    if (isBlank(st.SessionID)) return fail("persist review request: session state was unavailable");
    if (isBlank(st.CurrentRootTurnID)) return fail("persist review request: root turn id was unavailable");
    std::string path = selfLearningReviewRequestPath(root, st.SessionID);
    // The session's directory is created with mode 0755 before the file write, which needs it to
    // exist.
    TW_TRY_NOTE(fs::makeDirectories(fs::dirName(path), 0755), "persist review request: create directory");
    SelfLearningReviewRequest request;
    request.SessionID = st.SessionID;
    request.RootTurnID = st.CurrentRootTurnID;
    request.AgentType = std::string(kReviewAgentName);
    request.SessionLogPath = workspaceRelativePath(workspace, sessionLogPathForTurn(root, st.SessionID));
    request.CopilotInstructionsPath = workspaceRelativePath(workspace, copilotInstructionsPath(workspace));
    request.RequestedAt = std::string(requestedAt);
    TW_TRY_NOTE(fs::writeFileAtomically(path, marshalSelfLearningReviewRequest(request), 0644),
                "persist review request");
    // The returned path is the one built from root, not its workspace-relative form.
    return path;
}

Status clearSelfLearningReviewRequest(std::string_view root, std::string_view sessionID) {
    // A blank session id names no file, so nothing is removed and success is returned.
    if (isBlank(sessionID)) return {};
    Status removed = fs::removeFile(selfLearningReviewRequestPath(root, sessionID));
    // An absent file counts as already cleared; any other removal error is returned with its note.
    if (!removed && fs::isNotExist(removed.error())) return {};
    TW_TRY_NOTE(removed, "remove review request");
    return {};
}

std::string selfLearningSubagentAdditionalContext(std::string_view workspace, std::string_view requestPath) {
    return "Veskari helper context:\n- Read exactly this helper-owned review request first: " +
           workspaceRelativePath(workspace, requestPath) +
           "\n- Then read the session log path recorded in that file and .github/copilot-instructions.md\n"
           "- Do not substitute a different review target.";
}

}  // namespace tarnwell
