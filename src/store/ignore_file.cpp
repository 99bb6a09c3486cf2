#include "store/ignore_file.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/session_files.h"

namespace tarnwell {

const std::vector<std::string>& veskariGitignoreRequiredLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out = {"# Veskari session artifacts \xE2\x80\x94 excluded from version control."};
        for (const SessionFileRow& row : kSessionFileRows) {
            if (row.ignored) out.push_back("*" + std::string(row.suffix));
        }
        out.push_back("# Keep settings and this file tracked.");
        return out;
    }();
    return lines;
}

namespace {

// The new text of the ignore file, or nothing when every required line is
// already present (compared trimmed, in any order).
std::optional<std::string> mergedVeskariGitignore(std::string_view oldText) {
    std::vector<std::string_view> present;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = oldText.find('\n', start);
        std::string_view piece = oldText.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        present.push_back(trimSpace(piece));
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    std::vector<std::string_view> missing;
    for (const std::string& line : veskariGitignoreRequiredLines()) {
        if (std::find(present.begin(), present.end(), std::string_view(line)) == present.end()) missing.push_back(line);
    }
    if (missing.empty()) return std::nullopt;

    std::string text(oldText);
    // A blank line sets the added lines apart from what the user wrote.
    if (!text.empty() && !text.ends_with("\n\n")) {
        if (!text.ends_with('\n')) text.push_back('\n');
        text.push_back('\n');
    }
    for (std::string_view line : missing) {
        text.append(line);
        text.push_back('\n');
    }
    return text;
}

}  // namespace

Status ensureVeskariGitignore(std::string_view root) {
    std::string path = veskariGitignorePath(root);
    auto bytes = fs::readFile(path);
    if (!bytes && fs::isNotExist(bytes.error())) bytes = std::string();
    TW_TRY_NOTE(bytes, "read " + path);
    std::optional<std::string> merged = mergedVeskariGitignore(*bytes);
    if (!merged) return {};
    // Never truncate the user's file in place: a crash or a full disk would
    // lose their lines.
    TW_TRY_NOTE(fs::replaceFileFollowingLinks(path, *merged, 0644), "write " + path);
    return {};
}

}  // namespace tarnwell
