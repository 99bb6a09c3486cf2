#include "store/bootstrap.h"

#include "store/fs.h"
#include "store/ignore_file.h"
#include "store/lessons_block.h"
#include "store/paths.h"
#include "store/purge.h"

namespace tarnwell {

bootstrapResult ensureVeskariBootstrap(std::string_view workspace, std::string_view root, std::string_view sessionID) {
    bootstrapResult result{defaultSessionRuntimeSettings(), {}};
    if (auto s = fs::makeDirectories(canonicalGithubDirPath(workspace), 0755); !s) {
        result.Outcome = failWrapped("create host .github directory", s.error());
        return result;
    }
    if (auto s = fs::makeDirectories(root, 0755); !s) {
        result.Outcome = failWrapped("create host .github/.veskari directory", s.error());
        return result;
    }
    auto settings = ensureSessionRuntimeSettings(root);
    if (!settings) {
        result.Outcome = fail(settings.error());
        return result;
    }
    // From here on a failure still hands back the settings just loaded.
    result.Settings = *settings;
    if (auto s = ensureSessionRuntimeFiles(root, sessionID); !s) {
        result.Outcome = s;
        return result;
    }
    if (auto s = ensureVeskariGitignore(root); !s) {
        result.Outcome = s;
        return result;
    }
    if (auto s = purgeStaleSessionArtifacts(root, sessionID, result.Settings); !s) {
        result.Outcome = s;
        return result;
    }
    result.Outcome = ensureCopilotInstructionsMarkers(copilotInstructionsPath(workspace));
    return result;
}

std::string bootstrapBlockedReason(const Error& err) {
    return "Veskari host bootstrap is blocked: " + err.message +
           ". Fix the workspace filesystem or the Veskari marker block in .github/copilot-instructions.md, then "
           "retry Stop.";
}

}  // namespace tarnwell
