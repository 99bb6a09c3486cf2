/*
 * Provides file helpers for tests. A temporary folder is removed with everything in it when its
 * owner goes away, whole files are read and written plainly, and a folder tree can be viewed for
 * comparison. Removal and the deep link chain work through directory descriptors rather than full
 * paths, so they still reach entries whose full path is longer than the system accepts. listTree
 * gives names only. treeSnapshot adds each entry's mode, modification time and, for files,
 * content, so a test can check that a step left a tree untouched.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace tarnwell::support {

TempDir::TempDir(Backing backing) {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::error_code ec;
    // Memory backing takes /dev/shm only when it is a folder the process may write to and enter;
    // otherwise the system temporary folder is used.
    if (backing == Backing::Memory && std::filesystem::is_directory("/dev/shm", ec) &&
        ::access("/dev/shm", W_OK | X_OK) == 0) {
        base = "/dev/shm";
    }
    std::string tmpl = (base / "tarnwell-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp replaces the trailing XXXXXX with a unique suffix and creates the folder; on
    // failure, path keeps the unexpanded template.
    char* made = ::mkdtemp(buf.data());
    path = made ? made : tmpl;
}

namespace {

// Removes the entry and, for a folder, everything below it, through
// descriptors: a tree deeper than the system takes as one path goes too.
void removeTreeAt(int parent, const char* name) {
    // Anything but a folder, including a link to one, goes with the first unlink. Only EISDIR
    // leads into the folder; any other failure gives up.
    if (::unlinkat(parent, name, 0) == 0 || errno != EISDIR) return;
    // With O_NOFOLLOW the name is opened only if it is not a link.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    // Names are collected before any removal, since deleting entries while readdir walks the same
    // folder can make it skip or repeat some.
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    // Recurses once per tree level, through the folder's own descriptor.
    for (const std::string& n : names) removeTreeAt(::dirfd(dir), n.c_str());
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

// Failures are ignored, so a leftover tree does not fail the test.
TempDir::~TempDir() { removeTreeAt(AT_FDCWD, path.c_str()); }

std::string makeDeepLinkChain(const std::string& base, int depth, std::size_t nameLength, const std::string& linkName,
                              const std::string& linkTarget) {
    // For depth 3 and nameLength 2 the folders are dd/dd/dd. That chain is returned, relative to
    // base, and the link is made in the deepest folder.
    const std::string name(nameLength, 'd');
    std::string chain;
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        chain += (i == 0 ? "" : "/") + name;
    }
    // A folder that could not be opened ends the loop early, and this check then fails the test.
    EXPECT_GE(fd, 0) << "making the folder chain below " << base;
    if (fd >= 0) {
        EXPECT_EQ(::symlinkat(linkTarget.c_str(), fd, linkName.c_str()), 0) << linkName;
        ::close(fd);
    }
    return chain;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeText(const std::string& path, std::string_view text) {
    // The parent folders are created first; create_directories without an error code throws if
    // that fails.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeExecutable(const std::string& path, std::string_view text) {
    writeText(path, text);
    ::chmod(path.c_str(), 0755);
}

std::vector<std::string> linesOf(const std::string& path) {
    std::istringstream in(readText(path));
    std::vector<std::string> lines;
    // Every line comes back ending in "\n", even a last line that had none: "a\nb" gives "a\n" and
    // "b\n".
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

bool exists(const std::string& path) {
    std::error_code ec;
    // symlink_status is used, so a link whose target is missing still counts as existing.
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

std::string listTree(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the listing quietly and keeps the names found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Lexically: a link is listed under its own name, not its target's.
        names.push_back(it->path().lexically_relative(path).string());
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + "\n";
    return out;
}

std::map<std::string, std::string> treeSnapshot(const std::string& path) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        std::string entry = "unreadable";
        // lstat describes a link itself, not its target.
        if (::lstat(it->path().c_str(), &st) == 0) {
            entry = "mode=";
            // The mode is written in decimal: a regular file with permissions 0644 gives
            // mode=33188.
            entry.append(std::to_string(st.st_mode));
            entry.append(" mtime=").append(std::to_string(st.st_mtim.tv_sec));
            entry.append(".").append(std::to_string(st.st_mtim.tv_nsec));
            // Only regular files add content; a folder's entry still changes when its modification
            // time does.
            if (S_ISREG(st.st_mode)) entry.append(" bytes=").append(readText(it->path().string()));
        }
        out[it->path().lexically_relative(path).string()] = entry;
    }
    return out;
}

std::map<std::string, std::string> treeSnapshot(const std::string& path,
                                                std::initializer_list<std::string_view> leftOut) {
    auto out = treeSnapshot(path);
    // Entries are left out by their path relative to the tree's root.
    for (std::string_view entry : leftOut) out.erase(std::string(entry));
    return out;
}

std::size_t countOccurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    if (part.empty()) return count;
    // Matches do not overlap: "aa" occurs twice in "aaaa", not three times.
    for (std::size_t pos = text.find(part); pos != std::string_view::npos; pos = text.find(part, pos + part.size())) {
        ++count;
    }
    return count;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again: replacing "a" with "aa" in "a" gives "aa".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace tarnwell::support
