#include "store/purge.h"

#include <optional>
#include <string>

#include "base/clock.h"
#include "base/text.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/session_files.h"

namespace tarnwell {

namespace {

constexpr std::int64_t kNanosPerMinute = 60LL * 1000000000LL;

// Removes the entry when its own modification time (a link's, not its
// target's) lies strictly before the cutoff, looked at and removed in the
// folder the confined walk reached. Failures only skip the entry: another
// process may have removed it first.
void removeWhenOlder(const std::string& path, std::int64_t cutoff) {
    (void)fs::removeFileModifiedBefore(path, cutoff);
}

// `<file>.tmp-<random>` beside one of the program's own files: what an
// atomic replace leaves when its process is killed before the rename.
bool replacementLeftover(std::string_view name) {
    const std::size_t at = name.rfind(".tmp-");
    if (at == std::string_view::npos || at + 5 == name.size()) return false;
    const std::string_view file = name.substr(0, at);
    return file == "settings.json" || file == ".gitignore" || sessionFileNamed(file).has_value();
}

}  // namespace

Status purgeStaleSessionArtifacts(std::string_view root, std::string_view currentSessionID,
                                  const SessionRuntimeSettings& settings) {
    constexpr std::string_view kRootSuffix = ".github/.veskari";
    if (!root.ends_with(kRootSuffix)) {
        return fail("purge: refusing to scan " + quotedText(root) + " \xE2\x80\x94 path does not end with " +
                    quotedText(kRootSuffix));
    }
    const std::int64_t now = unixNanosNow();
    const std::int64_t minuteCutoff = now - effectiveSetting(settings, kSessionLogRetentionMinutesSetting) * kNanosPerMinute;
    const std::int64_t hourCutoff = now - effectiveSetting(settings, kDebugRetentionHoursSetting) * 60 * kNanosPerMinute;
    const std::string currentPrefix = sanitizeFileComponent(currentSessionID);

    auto entries = fs::listDirectory(root);
    if (!entries && fs::isNotExist(entries.error())) return {};
    TW_TRY_NOTE(entries, "purge: read directory " + std::string(root));
    for (const fs::DirEntry& entry : *entries) {
        // The entry's own type: a link to a folder is no folder and is never entered.
        if (entry.type == fs::FileType::Directory) continue;
        const std::string& name = entry.name;
        if (replacementLeftover(name)) {
            // This session's too: a replace under way takes a moment, never
            // the minutes of the retention, so an old one has no owner left.
            removeWhenOlder(joinPath({root, name}), minuteCutoff);
            continue;
        }
        if (name == "settings.json" || name == ".gitignore") continue;
        if (name.starts_with(currentPrefix)) continue;
        const std::optional<SessionFileIndex> file = sessionFileNamed(name);
        if (!file) continue;
        const std::string path = joinPath({root, name});
        switch (kSessionFileRows[*file].retention) {
            case SessionFileRetention::Debug:
                if (settings.Debug) removeWhenOlder(path, hourCutoff);
                break;
            case SessionFileRetention::NonDebug:
                removeWhenOlder(path, minuteCutoff);
                break;
        }
    }
    return {};
}

}  // namespace tarnwell
