#pragma once
// Where the program's files live: the Veskari root under the workspace and
// one set of files per session, named from the sanitized session id.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwell {

struct state;
struct sessionRuntimeSettings;

// Joins non-empty elements with "/" and cleans the result lexically.
std::string joinPath(std::initializer_list<std::string_view> elements);
std::string cleanPath(std::string_view path);

std::string canonicalGithubDirPath(std::string_view workspace);
std::string canonicalVeskariRootPath(std::string_view workspace);
std::string copilotInstructionsPath(std::string_view workspace);

std::string sanitizeFileComponent(std::string_view text);
std::string sessionArtifactPrefix(std::string_view root, std::string_view sessionID);
std::string sessionArtifactPrefixForTurn(std::string_view root, std::string_view sessionID);
std::string statePath(std::string_view root, std::string_view sessionID);
std::string sessionLogPathForTurn(std::string_view root, std::string_view sessionID);
std::string auditLogPathForTurn(std::string_view root, std::string_view sessionID);
std::string debugLogPathForTurn(std::string_view root, std::string_view sessionID);
std::string selfLearningReviewRequestPath(std::string_view root, std::string_view sessionID);
std::string veskariGitignorePath(std::string_view root);

Result<std::string> resolveVeskariRoot(std::string_view cwd);

Status ensureWritableFile(std::string_view path);
// Also reports whether the file was missing before.
Result<bool> ensureWritableTrackedFile(std::string_view path);
Status ensureSessionRuntimeFiles(std::string_view root, std::string_view sessionID);
Status ensureCurrentTurnRuntimeFiles(std::string_view root, const state& st, const sessionRuntimeSettings& settings,
                                     std::vector<std::string>& touches);

}  // namespace tarnwell
