#include "store/purge.h"

#include <cstdio>
#include <string>

#include "base/clock.h"
#include "base/utf8.h"
#include "store/fs.h"
#include "store/paths.h"

namespace tarnwell {

namespace {

constexpr std::int64_t kNanosPerMinute = 60LL * 1000000000LL;

// Code points that would make a quoted path unreadable in a warning line:
// controls, white space other than the blank, separators and invisible
// format characters.
bool needsUnicodeEscape(char32_t cp) {
    return (cp >= 0x80 && cp <= 0xA0) || cp == 0xAD || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x2064) || cp == 0x3000 || cp == 0xFEFF;
}

// Double-quoted with backslash escapes, so odd bytes in a path stay visible.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    char buf[16];
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = decodeUtf8(s, i, cp);
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
            out.append(buf);
            ++i;
            continue;
        }
        switch (cp) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\a': out.append("\\a"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '\v': out.append("\\v"); break;
            default:
                if (cp < 0x20 || cp == 0x7F) {
                    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
                    out.append(buf);
                } else if (needsUnicodeEscape(cp)) {
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
                    out.append(buf);
                } else {
                    out.append(s.substr(i, n));
                }
        }
        i += n;
    }
    out.push_back('"');
    return out;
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
        return fail("purge: refusing to scan " + quoted(root) + " \xE2\x80\x94 path does not end with " +
                    quoted(kRootSuffix));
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
