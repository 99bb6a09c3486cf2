#pragma once
// A fresh folder per test, removed afterwards, plus small file helpers.
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::support {

// Where a TempDir is made.
enum class Backing {
    Disk,    // the system's folder for temporary files
    // A folder in memory (/dev/shm) where the machine has one to write in,
    // else the same as Disk. A flush there waits for no disk: a test whose
    // threads hold a lock across replaces, each flushed, then does not
    // hinge on how busy other processes keep the machine's disk.
    Memory,
};

struct TempDir {
    explicit TempDir(Backing backing = Backing::Disk);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    std::string file(std::string_view relative) const { return path + "/" + std::string(relative); }
};

// `depth` folders, each named by `nameLength` copies of "d", one inside the
// other below `base`, made through descriptors (their path may be longer
// than the system takes whole), and at the deepest a symbolic link
// `linkName` to `linkTarget`. Returns the chain's path relative to base.
std::string makeDeepLinkChain(const std::string& base, int depth, std::size_t nameLength,
                              const std::string& linkName, const std::string& linkTarget);

std::string readText(const std::string& path);
void writeText(const std::string& path, std::string_view text);
// writeText, then the file made executable: a stand-in for a command the
// code under test runs, found through a PATH the test sets.
void writeExecutable(const std::string& path, std::string_view text);
// The file's lines, each with a line break at its end.
std::vector<std::string> linesOf(const std::string& path);
bool exists(const std::string& path);
// Names of the entries below the folder (recursive, relative, sorted); links
// are listed, not followed.
std::string listTree(const std::string& path);
// Every entry below the folder (links not followed) with its kind, its
// modification time and, for a regular file, its bytes: equal snapshots
// mean nothing there was written, created, removed or re-timed.
std::map<std::string, std::string> treeSnapshot(const std::string& path);
// The same without the given entries (relative paths), for files a test
// expects to change.
std::map<std::string, std::string> treeSnapshot(const std::string& path,
                                                std::initializer_list<std::string_view> leftOut);
// Non-overlapping occurrences of part in text.
std::size_t countOccurrences(std::string_view text, std::string_view part);
// The text with each non-overlapping occurrence of from, left to right,
// replaced by to (replaced text is not searched again).
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace tarnwell::support
