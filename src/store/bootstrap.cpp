/*
 * Prepares the host workspace before any session state is touched, and reports both the settings
 * found on the way and the outcome of the first step that failed.
 */
#include "store/bootstrap.h"

#include "os/fs.h"
#include "store/ignore_file.h"
#include "store/lessons_block.h"
#include "store/paths.h"
#include "store/purge.h"

namespace tarnwell {

namespace {

// The steps in order; `settings` receives the loaded settings as soon as
// they are there, so that a later failure still hands them back.
Status runBootstrap(std::string_view workspace, std::string_view root, std::string_view sessionID,
                    SessionRuntimeSettings& settings) {
    TW_TRY_NOTE(fs::makeDirectories(canonicalGithubDirPath(workspace), 0755), "create host .github directory");
    TW_TRY_NOTE(fs::makeDirectories(root, 0755), "create host .github/.veskari directory");
    auto loaded = ensureSessionRuntimeSettings(root);
    TW_TRY(loaded);
    // Stored before the later steps, so a failing ignore-file, purge or marker step still leaves
    // the loaded settings in the result.
    settings = *loaded;
    TW_TRY(ensureSessionRuntimeFiles(root, sessionID));
    TW_TRY(ensureVeskariGitignore(root));
    TW_TRY(purgeStaleSessionArtifacts(root, sessionID, settings));
    return ensureCopilotInstructionsMarkers(copilotInstructionsPath(workspace));
}

}  // namespace

BootstrapResult ensureVeskariBootstrap(std::string_view workspace, std::string_view root, std::string_view sessionID) {
    // Starts from the defaults, which stay in place when the settings themselves cannot be loaded.
    BootstrapResult result{defaultSessionRuntimeSettings(), {}};
    result.Outcome = runBootstrap(workspace, root, sessionID, result.Settings);
    return result;
}

std::string bootstrapBlockedReason(const Error& err) {
    // The error's message sits inside one sentence that ends by telling the user to retry Stop.
    return "Veskari host bootstrap is blocked: " + err.message +
           ". Fix the workspace filesystem or the Veskari marker block in .github/copilot-instructions.md, then "
           "retry Stop.";
}

}  // namespace tarnwell
