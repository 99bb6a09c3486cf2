#pragma once
// What fs.cpp and boundary.cpp share, and no other file includes: the
// wording of a failed system call, the check every entry point makes first,
// a descriptor closed with its owner, and the walk (boundary.cpp) by which
// every write reaches its file.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace tarnwell::fs {

Error sysError(std::string_view op, std::string_view path, int err, ErrorKind kind = ErrorKind::Other);

// Every entry point checks the path first: a NUL would cut the C string and
// point the call at a different file.
Status checkPath(std::string_view path);

// A descriptor closed with its owner.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// An entry reached through folder descriptors: the folder it lies in and
// its name there.
struct Reached {
    OwnedFd held;          // the folder's descriptor, when the walk opened it
    int folder = -1;       // the folder the entry lies in
    std::string name;      // the entry's name there; "." for the folder itself
    std::string landed;    // where that is, as text, for messages
    struct stat entry {};  // when the final link was followed: what the entry is (st_mode 0: missing)
};

struct WalkMode {
    bool followFinal = true;     // a link at the end is followed (open, stat), not taken itself (unlink)
    bool createFolders = false;  // missing folders on the way are made, with folderMode
    mode_t folderMode = 0755;
};

// Walks to the entry `path` names, inside the confinement in force (see
// reach in boundary.cpp).
Result<Reached> reach(std::string_view op, std::string_view path, const WalkMode& how);

// The refusal of a write to a file with more than one hard link.
Error hardLinked(std::string_view op, std::string_view path, nlink_t links);

}  // namespace tarnwell::fs
