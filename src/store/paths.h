#pragma once
// Where the program's files live: the Veskari root under the workspace and
// one set of files per session, named from the sanitized session id.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwell {

struct State;
struct SessionRuntimeSettings;
class ArtifactTouches;

// Joins non-empty elements with "/" and cleans the result lexically.
std::string joinPath(std::initializer_list<std::string_view> elements);
// Lexical cleaning: no empty or "." elements, ".." resolved where it can be.
std::string cleanPath(std::string_view path);
// The path from base to target, both cleaned, formed lexically ("." for the
// same path); nothing when one is absolute and the other is not, or when
// the way up would climb out of a ".." of the base.
std::optional<std::string> relativePathLexical(std::string_view base, std::string_view target);

// <workspace>/.github, <workspace>/.github/.veskari and the instructions
// file beside them; the workspace is trimmed.
std::string canonicalGithubDirPath(std::string_view workspace);
std::string canonicalVeskariRootPath(std::string_view workspace);
std::string copilotInstructionsPath(std::string_view workspace);

// The session id trimmed, with / \ : * ? " < > | and blanks turned into "-"
// and leading and trailing "-" and "." dropped; "unknown-session" when
// nothing is left.
std::string sanitizeFileComponent(std::string_view text);
// <root>/<sanitized session id>: every per-session file is this plus a
// suffix of session_files.h, so files are per session, never per turn.
std::string sessionArtifactPrefix(std::string_view root, std::string_view sessionID);
std::string sessionArtifactPrefixForTurn(std::string_view root, std::string_view sessionID);
std::string statePath(std::string_view root, std::string_view sessionID);
std::string sessionLogPathForTurn(std::string_view root, std::string_view sessionID);
std::string auditLogPathForTurn(std::string_view root, std::string_view sessionID);
std::string debugLogPathForTurn(std::string_view root, std::string_view sessionID);
std::string selfLearningReviewRequestPath(std::string_view root, std::string_view sessionID);
std::string veskariGitignorePath(std::string_view root);

// The Veskari root of the trimmed workspace; a blank workspace or one
// holding NUL is an error.
Result<std::string> resolveVeskariRoot(std::string_view cwd);

// Creates the file when missing, never truncating it.
Status ensureWritableFile(std::string_view path);
// The same, and reports whether the file was missing before.
Result<bool> ensureWritableTrackedFile(std::string_view path);
// The session's state file, in the root folder the caller has created; a
// file created here is empty, which the load reads as a new session.
Status ensureSessionRuntimeFiles(std::string_view root, std::string_view sessionID);
// For a state with a session id and a root turn: the session log, the debug
// log when debugging is on, then the audit log, each log created or failing
// adding its artifact touch.
Status ensureCurrentTurnRuntimeFiles(std::string_view root, const State& st, const SessionRuntimeSettings& settings,
                                     ArtifactTouches& touches);

}  // namespace tarnwell
