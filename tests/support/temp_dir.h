#pragma once
// A fresh folder per test, removed afterwards, plus small file helpers.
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
// Names of the entries below the folder (recursive, relative, sorted).
std::string listTree(const std::string& path);

}  // namespace tarnwell::support
