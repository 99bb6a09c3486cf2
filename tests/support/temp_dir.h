#pragma once
// A fresh folder per test, removed afterwards, plus small file helpers.
#include <map>
#include <string>
#include <string_view>

namespace tarnwell::support {

struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    std::string file(std::string_view relative) const { return path + "/" + std::string(relative); }
};

std::string readText(const std::string& path);
void writeText(const std::string& path, std::string_view text);
bool exists(const std::string& path);
// Names of the entries below the folder (recursive, relative, sorted); links
// are listed, not followed.
std::string listTree(const std::string& path);
// Every entry below the folder (links not followed) with its kind, its
// modification time and, for a regular file, its bytes: equal snapshots
// mean nothing there was written, created, removed or re-timed.
std::map<std::string, std::string> treeSnapshot(const std::string& path);

}  // namespace tarnwell::support
