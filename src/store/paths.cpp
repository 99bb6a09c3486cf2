/*
 * Builds every path the program uses by working on text: cleanPath normalizes a path, joinPath and
 * the workspace helpers compose the Veskari root under .github, and the session helpers append a
 * suffix from the session-file table to a prefix named by the sanitized session id. The ensure
 * functions then create those files when missing, without truncating them. The tracked variant
 * reports whether it created the file, so ensureCurrentTurnRuntimeFiles can record an artifact
 * touch for each log it creates or fails to ensure.
 */
#include "store/paths.h"

#include <optional>

#include "base/text.h"
#include "model/state.h"
#include "store/artifact_touches.h"
#include "os/fs.h"
#include "store/session_files.h"
#include "store/settings.h"

namespace tarnwell {

// Splits on "/" and keeps a stack of elements: empty and "." parts drop, and ".." pops a real
// element. With nothing to pop, ".." is kept on a relative path but dropped on a rooted one, since
// nothing lies above "/". Example: "a/./b/../../../c" gives "../c", and "/../x" gives "/x".
std::string cleanPath(std::string_view path) {
    if (path.empty()) return ".";
    bool rooted = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        // Skips the slash; on the last part j equals the size, so i passes the end and the loop
        // stops, which also absorbs a trailing slash.
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." already kept at the front cannot be cancelled, so "../.." stays "../..".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out.push_back('/');
        out.append(parts[k]);
    }
    // An empty relative result becomes ".", so the function never returns an empty string; a
    // rooted one is at least "/".
    if (out.empty()) return ".";
    return out;
}

// Skips the leading elements both paths share, turns each remaining base element into "..", then
// appends the rest of the target. Example: base "a/b" and target "a/c/d" share one element, giving
// "../c/d". A base of "." is cleared so that it contributes no element.
std::optional<std::string> relativePathLexical(std::string_view base, std::string_view target) {
    std::string b = cleanPath(base);
    std::string t = cleanPath(target);
    if (b == t) return std::string(".");
    if (b == ".") b.clear();
    const bool baseAbs = !b.empty() && b[0] == '/';
    const bool targetAbs = !t.empty() && t[0] == '/';
    // Relating an absolute path to a relative one would need the working directory, so there is no
    // answer.
    if (baseAbs != targetAbs) return std::nullopt;
    std::vector<std::string_view> be = fs::splitElements(b);
    std::vector<std::string_view> te = fs::splitElements(t);
    std::size_t common = 0;
    while (common < be.size() && common < te.size() && be[common] == te[common]) ++common;
    std::string out;
    for (std::size_t i = common; i < be.size(); ++i) {
        // Climbing out of a ".." of the base would need to know what it names.
        if (be[i] == "..") return std::nullopt;
        if (!out.empty()) out.push_back('/');
        out.append("..");
    }
    for (std::size_t i = common; i < te.size(); ++i) {
        if (!out.empty()) out.push_back('/');
        out.append(te[i]);
    }
    if (out.empty()) return std::string(".");
    return out;
}

// Empty elements are skipped so they add no slash, and an all-empty list gives "" rather than
// cleanPath's ".". A later element with a leading "/" does not restart the path: {"a", "/b"} joins
// to "a//b", which cleanPath turns into "a/b".
std::string joinPath(std::initializer_list<std::string_view> elements) {
    std::string joined;
    for (std::string_view e : elements) {
        if (e.empty()) continue;
        if (!joined.empty()) joined.push_back('/');
        joined.append(e);
    }
    if (joined.empty()) return "";
    return cleanPath(joined);
}

std::string canonicalGithubDirPath(std::string_view workspace) { return joinPath({trimSpace(workspace), ".github"}); }

std::string canonicalVeskariRootPath(std::string_view workspace) {
    return joinPath({canonicalGithubDirPath(workspace), ".veskari"});
}

std::string copilotInstructionsPath(std::string_view workspace) {
    return joinPath({canonicalGithubDirPath(workspace), "copilot-instructions.md"});
}

// Each reserved character and each space becomes one "-", then leading and trailing "-" and "."
// are cut. Example: " ../x y " trims to "../x y", becomes "..-x-y" and is cut to "x-y". A name
// made only of those characters becomes "unknown-session", so the prefix is never empty.
std::string sanitizeFileComponent(std::string_view text) {
    std::string s(trimSpace(text));
    if (s.empty()) return "unknown-session";
    for (char& c : s) {
        switch (c) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': case ' ':
                c = '-';
                break;
            default: break;
        }
    }
    std::size_t begin = s.find_first_not_of("-.");
    if (begin == std::string::npos) return "unknown-session";
    std::size_t end = s.find_last_not_of("-.");
    return s.substr(begin, end - begin + 1);
}

std::string sessionArtifactPrefix(std::string_view root, std::string_view sessionID) {
    return joinPath({root, sanitizeFileComponent(sessionID)});
}

std::string sessionArtifactPrefixForTurn(std::string_view root, std::string_view sessionID) {
    return sessionArtifactPrefix(root, sessionID);
}

// The suffix is appended with no slash: root "r" and session "abc" give "r/abc-state.json", a file
// that sits directly in the root.
std::string statePath(std::string_view root, std::string_view sessionID) {
    return sessionArtifactPrefix(root, sessionID).append(sessionFileSuffix(kStateFile));
}

std::string sessionLogPathForTurn(std::string_view root, std::string_view sessionID) {
    return sessionArtifactPrefixForTurn(root, sessionID).append(sessionFileSuffix(kSessionLogFile));
}

std::string auditLogPathForTurn(std::string_view root, std::string_view sessionID) {
    return sessionArtifactPrefixForTurn(root, sessionID).append(sessionFileSuffix(kAuditLogFile));
}

std::string debugLogPathForTurn(std::string_view root, std::string_view sessionID) {
    return sessionArtifactPrefixForTurn(root, sessionID).append(sessionFileSuffix(kDebugLogFile));
}

std::string selfLearningReviewRequestPath(std::string_view root, std::string_view sessionID) {
    return sessionArtifactPrefix(root, sessionID).append(sessionFileSuffix(kReviewRequestFile));
}

std::string veskariGitignorePath(std::string_view root) { return joinPath({root, ".gitignore"}); }

Result<std::string> resolveVeskariRoot(std::string_view cwd) {
    std::string_view workspace = trimSpace(cwd);
    if (workspace.empty()) return fail("workspace path is missing");
    // A NUL would cut the path short once it is handed to the system as a C string, so it is
    // refused here.
    if (workspace.find('\0') != std::string_view::npos) {
        return fail("workspace path contains an unsupported null byte");
    }
    return canonicalVeskariRootPath(workspace);
}

Status ensureWritableFile(std::string_view path) {
    Status touched = fs::touchFile(path, 0644);
    // A close failure is caught before TW_TRY_NOTE, so it gets its own "close writable file"
    // message rather than the general one.
    if (!touched && touched.error().kind == ErrorKind::Close) {
        return fail(wrapError("close writable file " + std::string(path), touched.error()));
    }
    TW_TRY_NOTE(touched, "ensure writable file " + std::string(path));
    return {};
}

Result<bool> ensureWritableTrackedFile(std::string_view path) {
    // The usual case, a writable file that is there, asks no more than that;
    // anything else takes the whole way, with its own errors.
    if (fs::writableFileThere(path)) return false;
    // Any stat failure other than a missing file is returned at once. A missing file is
    // remembered, so that after ensureWritableFile the result reports the creation.
    auto info = fs::statPath(path);
    const bool missing = !info && fs::isNotExist(info.error());
    if (!missing) TW_TRY_NOTE(info, "stat writable file " + std::string(path));
    TW_TRY(ensureWritableFile(path));
    return missing;
}

Status ensureSessionRuntimeFiles(std::string_view root, std::string_view sessionID) {
    return ensureWritableFile(statePath(root, sessionID));
}

namespace {

// A failure is noted as "ensure" with its error and then returned. A creation is noted as
// "ensure-created", and a file that was already there leaves no touch.
Status ensureTrackedLog(const std::string& path, std::string_view kind, ArtifactTouches& touches) {
    auto created = ensureWritableTrackedFile(path);
    if (!created) touches.note("ensure", kind, path, &created.error());
    TW_TRY(created);
    if (*created) touches.note("ensure-created", kind, path, nullptr);
    return {};
}

}  // namespace

Status ensureCurrentTurnRuntimeFiles(std::string_view root, const State& st, const SessionRuntimeSettings& settings,
                                     ArtifactTouches& touches) {
    // Without a session or a root turn nothing is created. Otherwise the first failure stops the
    // sequence, so a failed session log leaves the audit log unensured. The debug log is ensured
    // untracked and leaves no touch.
    if (isBlank(st.SessionID) || isBlank(st.CurrentRootTurnID)) return {};
    TW_TRY(ensureTrackedLog(sessionLogPathForTurn(root, st.SessionID), "session-log", touches));
    if (settings.Debug) TW_TRY(ensureWritableFile(debugLogPathForTurn(root, st.SessionID)));
    return ensureTrackedLog(auditLogPathForTurn(root, st.SessionID), "audit-log", touches);
}

}  // namespace tarnwell
