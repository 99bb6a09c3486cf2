#include "store/purge.h"

#include <time.h>

#include <string>

#include "store/fs.h"
#include "store/paths.h"
#include "store/text.h"

namespace tarnwell {

namespace {

constexpr std::int64_t kNanosPerMinute = 60LL * 1000000000LL;

std::int64_t nowNanos() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Removes the entry when its own modification time (a link's, not its
// target's) lies strictly before the cutoff. Failures only skip the entry:
// another process may have removed it first.
void removeWhenOlder(const std::string& path, std::int64_t cutoff) {
    auto info = fs::lstatPath(path);
    if (!info || info->modifiedNanos >= cutoff) return;
    (void)fs::removeFile(path);
}

}  // namespace

Status purgeStaleSessionArtifacts(std::string_view root, std::string_view currentSessionID,
                                  const sessionRuntimeSettings& settings) {
    constexpr std::string_view kRootSuffix = ".github/.veskari";
    if (!root.ends_with(kRootSuffix)) {
        return fail("purge: refusing to scan " + quotedText(root) + " \xE2\x80\x94 path does not end with " +
                    quotedText(kRootSuffix));
    }
    const std::int64_t now = nowNanos();
    const std::int64_t minuteCutoff = now - effectiveSessionLogRetentionMinutes(settings) * kNanosPerMinute;
    const std::int64_t hourCutoff = now - effectiveDebugRetentionHours(settings) * 60 * kNanosPerMinute;
    const std::string currentPrefix = sanitizeFileComponent(currentSessionID);

    auto entries = fs::listDirectory(root);
    if (!entries) {
        if (fs::isNotExist(entries.error())) return {};
        return failWrapped("purge: read directory " + std::string(root), entries.error());
    }
    for (const fs::DirEntry& entry : *entries) {
        // The entry's own type: a link to a folder is no folder and is never entered.
        if (entry.type == fs::FileType::Directory) continue;
        const std::string& name = entry.name;
        if (name == "settings.json" || name == ".gitignore") continue;
        if (name.starts_with(currentPrefix)) continue;
        const std::string path = joinPath({root, name});
        if (name.ends_with("-debug.md")) {
            if (settings.Debug) removeWhenOlder(path, hourCutoff);
            continue;
        }
        if (name.ends_with("-log.md") || name.ends_with("-audit.md") || name.ends_with("-state.json") ||
            name.ends_with("-review-request.json")) {
            removeWhenOlder(path, minuteCutoff);
        }
    }
    return {};
}

}  // namespace tarnwell
