#include "store/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnwell::fs {

namespace {

Error sysError(std::string_view op, std::string_view path, int err, ErrorKind kind = ErrorKind::Other) {
    std::string m;
    m.append(op);
    m.push_back(' ');
    m.append(path);
    m.append(": ");
    m.append(std::strerror(err));
    return Error{std::move(m), err, kind};
}

// Every entry point checks the path first: a NUL would cut the C string and
// point the call at a different file.
Status checkPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return fail(Error{"path contains an unsupported null byte", EINVAL, ErrorKind::Other});
    }
    return {};
}

FileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) return FileType::Regular;
    if (S_ISDIR(mode)) return FileType::Directory;
    if (S_ISLNK(mode)) return FileType::Symlink;
    return FileType::Other;
}

FileInfo infoOf(const struct stat& st) {
    FileInfo info;
    info.type = typeOf(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modifiedNanos = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    info.mode = st.st_mode & 07777;
    return info;
}

Status writeAll(int fd, std::string_view bytes, std::string_view op, std::string_view path) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(sysError(op, path, errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

std::uint64_t nextRandom() {
    static std::uint64_t state = 0;
    if (state == 0) {
        struct timespec ts {};
        clock_gettime(CLOCK_REALTIME, &ts);
        state = (static_cast<std::uint64_t>(ts.tv_nsec) << 20) ^ static_cast<std::uint64_t>(ts.tv_sec) ^
                (static_cast<std::uint64_t>(getpid()) << 40) ^ 0x9E3779B97F4A7C15ULL;
    }
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

std::string baseName(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool isNotExist(const Error& e) { return e.sysErrno == ENOENT; }

std::string dirName(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

Result<FileInfo> statPath(std::string_view path) {
    TW_TRY(checkPath(path));
    std::string p(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return fail(sysError("stat", path, errno));
    return infoOf(st);
}

Result<FileInfo> lstatPath(std::string_view path) {
    TW_TRY(checkPath(path));
    std::string p(path);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return fail(sysError("lstat", path, errno));
    return infoOf(st);
}

Result<std::string> readFile(std::string_view path) {
    TW_TRY(checkPath(path));
    std::string p(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(sysError("open", path, errno));
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(sysError("read", path, err));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

Status makeDirectories(std::string_view path, mode_t mode) {
    TW_TRY(checkPath(path));
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return {};
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return fail(sysError("mkdir", path, ENOTDIR));
    }
    std::string parent = dirName(p);
    if (parent != p && parent != "." && parent != "/") {
        TW_TRY(makeDirectories(parent, mode));
    }
    if (::mkdir(p.c_str(), mode) != 0) {
        int err = errno;
        // Another process may have made it in the meantime.
        if (err == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return fail(sysError("mkdir", path, err));
    }
    return {};
}

Status touchFile(std::string_view path, mode_t mode) {
    TW_TRY(checkPath(path));
    std::string p(path);
    int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return fail(sysError("open", path, errno));
    if (::close(fd) != 0) return fail(sysError("close", path, errno, ErrorKind::Close));
    return {};
}

Status appendFile(std::string_view path, std::string_view bytes, mode_t mode) {
    TW_TRY(checkPath(path));
    std::string p(path);
    int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return fail(sysError("open", path, errno));
    Status written = writeAll(fd, bytes, "write", path);
    ::close(fd);  // the data is in the file; a close error changes nothing
    return written;
}

Status writeFileAtomically(std::string_view path, std::string_view bytes, mode_t mode) {
    TW_TRY_NOTE(checkPath(path), "create temp file");
    std::string target(path);
    std::string folder = dirName(target);
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = folder + "/" + baseName(target) + ".tmp-" + std::to_string(nextRandom() % 10000000000ULL);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return fail(wrapError("create temp file", sysError("open", tmp, errno)));

    // Until the rename succeeds, every way out closes and removes the temp file.
    auto abandon = [&](std::string_view note, const Error& cause) -> Status {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return fail(wrapError(note, cause));
    };
    if (::fchmod(fd, mode) != 0) return abandon("set temp file mode", sysError("chmod", tmp, errno));
    if (Status s = writeAll(fd, bytes, "write", tmp); !s) return abandon("write temp file", s.error());
    if (::fsync(fd) != 0) return abandon("sync temp file", sysError("sync", tmp, errno));
    int closeResult = ::close(fd);
    int closeErr = errno;
    fd = -1;
    if (closeResult != 0) return abandon("close temp file", sysError("close", tmp, closeErr));
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        return abandon("replace file", sysError("rename " + tmp, target, errno));
    }

    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return fail(wrapError("open parent directory for sync", sysError("open", folder, errno)));
    if (::fsync(dirFd) != 0) {
        int err = errno;
        ::close(dirFd);
        return fail(wrapError("sync parent directory", sysError("sync", folder, err)));
    }
    ::close(dirFd);
    return {};
}

Result<std::string> followSymlinks(std::string_view path) {
    TW_TRY(checkPath(path));
    std::string current(path);
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;  // a new file will be made here
            return fail(sysError("lstat", current, errno));
        }
        if (!S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return fail(sysError("readlink", current, errno));
        target.resize(static_cast<std::size_t>(n));
        if (target.empty()) return fail(sysError("readlink", current, ENOENT));
        if (target.front() != '/') target = dirName(current) + "/" + target;
        current = std::move(target);
    }
    return fail(sysError("readlink", path, ELOOP));
}

Status replaceFileFollowingLinks(std::string_view path, std::string_view bytes, mode_t newFileMode) {
    auto target = followSymlinks(path);
    TW_TRY(target);
    mode_t mode = newFileMode;
    struct stat st {};
    if (::stat(target->c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(sysError("stat", *target, errno));
    }
    return writeFileAtomically(*target, bytes, mode);
}

Status setModifiedTime(std::string_view path, std::int64_t modifiedNanos) {
    TW_TRY(checkPath(path));
    std::string p(path);
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(modifiedNanos / 1000000000LL);
    times[0].tv_nsec = static_cast<long>(modifiedNanos % 1000000000LL);
    if (times[0].tv_nsec < 0) {
        times[0].tv_nsec += 1000000000L;
        times[0].tv_sec -= 1;
    }
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(sysError("utimes", path, errno));
    }
    return {};
}

Status removeFile(std::string_view path) {
    TW_TRY(checkPath(path));
    std::string p(path);
    if (::unlink(p.c_str()) != 0) return fail(sysError("remove", path, errno));
    return {};
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd(other.fd), path(std::move(other.path)), info(other.info) {
    other.fd = -1;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.fd;
        path = std::move(other.path);
        info = other.info;
        other.fd = -1;
    }
    return *this;
}

ReadableFile::~ReadableFile() {
    if (fd >= 0) ::close(fd);
}

Result<ReadableFile> openForReading(std::string_view path) {
    TW_TRY(checkPath(path));
    ReadableFile file;
    file.path = std::string(path);
    file.fd = ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) return fail(sysError("open", path, errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return fail(sysError("stat", path, errno));
    file.info = infoOf(st);
    if (file.info.type == FileType::Regular) {
        int flags = ::fcntl(file.fd, F_GETFL);
        if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            return fail(sysError("fcntl", path, errno));
        }
    }
    return file;
}

Result<std::size_t> readSome(ReadableFile& file, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        return fail(sysError("read", file.path, errno));
    }
}

Result<std::vector<DirEntry>> listDirectory(std::string_view path) {
    TW_TRY(checkPath(path));
    std::string p(path);
    DIR* dir = ::opendir(p.c_str());
    if (dir == nullptr) return fail(sysError("open", path, errno));
    std::vector<DirEntry> entries;
    while (struct dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        DirEntry entry;
        entry.name = std::string(name);
        struct stat st {};
        if (::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.type = typeOf(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace tarnwell::fs
