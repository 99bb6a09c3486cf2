/*
 * Writes, removes and describes the per-session review-request file for the review subagent.
 * Persisting checks that the state names a session and a root turn, creates the file's folder,
 * fills the request with workspace-relative paths and writes it atomically; clearing removes the
 * same file. The relative form is worked out on the cleaned path strings alone.
 */
#include "runtime/review_request.h"

#include <optional>

#include "json/writer.h"
#include "runtime/review_tracking.h"
#include "store/fs.h"
#include "store/paths.h"
#include "store/state.h"
#include "store/text.h"

namespace tarnwell {

std::string marshalSelfLearningReviewRequest(const selfLearningReviewRequest& request) {
    using namespace json;
    Writer w;
    w.indent = true;
    beginObject(w);
    writeStringMember(w, "session_id", request.SessionID);
    writeStringMember(w, "root_turn_id", request.RootTurnID);
    writeStringMember(w, "agent_type", request.AgentType);
    writeStringMember(w, "session_log_path", request.SessionLogPath);
    writeStringMember(w, "copilot_instructions_path", request.CopilotInstructionsPath);
    writeStringMember(w, "requested_at", request.RequestedAt);
    endObject(w);
    w.out.push_back('\n');
    return std::move(w.out);
}

namespace {

// The lexical path from base to target, both cleaned; none when one is
// absolute and the other is not, or when base holds ".." parts that the
// target does not share (the way up cannot be named).
std::optional<std::string> relativePath(std::string_view basePath, std::string_view targetPath) {
    std::string base = cleanPath(basePath);
    const std::string target = cleanPath(targetPath);
    if (target == base) return ".";
    // A base of "." is the current folder, taken as empty: "." against "a/b" gives "a/b".
    if (base == ".") base.clear();
    const bool baseRooted = !base.empty() && base.front() == '/';
    const bool targetRooted = !target.empty() && target.front() == '/';
    // A rooted and an unrooted path have no lexical relation.
    if (baseRooted != targetRooted) return std::nullopt;
    const std::size_t bl = base.size();
    const std::size_t tl = target.size();
    std::size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
    // Walk the common leading parts.
    for (;;) {
        while (bi < bl && base[bi] != '/') ++bi;
        while (ti < tl && target[ti] != '/') ++ti;
        // Stops at the first differing part; the leading empty parts of two rooted paths match, so
        // "/w/a" against "/w/b/c" stops at "a" and "b".
        if (std::string_view(target).substr(t0, ti - t0) != std::string_view(base).substr(b0, bi - b0)) break;
        if (bi < bl) ++bi;
        if (ti < tl) ++ti;
        b0 = bi;
        t0 = ti;
    }
    // Climbing back out of a ".." part would need the name of the folder above it, which the
    // strings do not give.
    if (std::string_view(base).substr(b0, bi - b0) == "..") return std::nullopt;
    // Each remaining base part costs one "..": "/w/a" and "/w/b/c" leave "a", giving "../b/c";
    // with the base used up, "/w" and "/w/x" give "x".
    if (b0 != bl) {
        std::string out = "..";
        for (std::size_t k = b0; k < bl; ++k) {
            if (base[k] == '/') out.append("/..");
        }
        if (t0 != tl) out.append("/").append(target.substr(t0));
        return out;
    }
    return target.substr(t0);
}

}  // namespace

std::string workspaceRelativePath(std::string_view workspace, std::string_view path) {
    const std::string_view base = trimSpace(workspace);
    if (base.empty()) return std::string(path);
    std::optional<std::string> rel = relativePath(base, path);
    // A path outside the workspace is handed over as it was given.
    if (!rel || *rel == ".." || rel->starts_with("../")) return std::string(path);
    return *rel;
}

Result<std::string> persistSelfLearningReviewRequest(std::string_view root, std::string_view workspace,
                                                     const state* st, std::string_view requestedAt) {
    // The file is named by the session and records the root turn, so both are required before
    // anything is created.
    if (st == nullptr || isBlank(st->SessionID)) return fail("persist review request: session state was unavailable");
    if (isBlank(st->CurrentRootTurnID)) return fail("persist review request: root turn id was unavailable");
    std::string path = selfLearningReviewRequestPath(root, st->SessionID);
    // The folder is made first; on failure no file is written.
    if (auto s = fs::makeDirectories(fs::dirName(path), 0755); !s) {
        return failWrapped("persist review request: create directory", s.error());
    }
    selfLearningReviewRequest request;
    request.SessionID = st->SessionID;
    request.RootTurnID = st->CurrentRootTurnID;
    request.AgentType = std::string(kReviewAgentName);
    // Paths inside the workspace go to the agent relative to it; others as given.
    request.SessionLogPath = workspaceRelativePath(workspace, sessionLogPathForTurn(root, st->SessionID));
    request.CopilotInstructionsPath = workspaceRelativePath(workspace, copilotInstructionsPath(workspace));
    request.RequestedAt = std::string(requestedAt);
    if (auto s = fs::writeFileAtomically(path, marshalSelfLearningReviewRequest(request), 0644); !s) {
        return failWrapped("persist review request", s.error());
    }
    return path;
}

Status clearSelfLearningReviewRequest(std::string_view root, std::string_view sessionID) {
    // A blank session names no file, so there is nothing to remove.
    if (isBlank(sessionID)) return {};
    if (auto s = fs::removeFile(selfLearningReviewRequestPath(root, sessionID)); !s) {
        // A file already gone or never written counts as removed.
        if (fs::isNotExist(s.error())) return {};
        return failWrapped("remove review request", s.error());
    }
    return {};
}

std::string selfLearningSubagentAdditionalContext(std::string_view workspace, std::string_view requestPath) {
    // The request path is shown in the same workspace-relative form as the paths inside the file.
    return "Veskari helper context:\n- Read exactly this helper-owned review request first: " +
           workspaceRelativePath(workspace, requestPath) +
           "\n- Then read the session log path recorded in that file and .github/copilot-instructions.md\n"
           "- Do not substitute a different review target.";
}

}  // namespace tarnwell
