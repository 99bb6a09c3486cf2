#include "store/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
    if (S_ISFIFO(mode)) return FileType::Fifo;
    if (S_ISSOCK(mode)) return FileType::Socket;
    if (S_ISCHR(mode)) return FileType::CharDevice;
    if (S_ISBLK(mode)) return FileType::BlockDevice;
    return FileType::Other;
}

// The refusal of anything that is not a regular file. A folder keeps the
// system's own wording, the one a read or a write of it would give.
Error notRegular(std::string_view op, std::string_view path, FileType type) {
    if (type == FileType::Directory) return sysError(op, path, EISDIR);
    std::string what;
    switch (type) {
        case FileType::Fifo: what = "a named pipe (FIFO)"; break;
        case FileType::Socket: what = "a socket"; break;
        case FileType::CharDevice: what = "a character device"; break;
        case FileType::BlockDevice: what = "a block device"; break;
        case FileType::Symlink: what = "a symbolic link"; break;
        default: what = "an unknown kind of file"; break;
    }
    std::string m;
    m.append(op);
    m.push_back(' ');
    m.append(path);
    m.append(": is ");
    m.append(what);
    m.append(", not a regular file");
    return Error{std::move(m), EINVAL, ErrorKind::Other};
}

// An open that failed with ENXIO met a socket or a FIFO without a reader:
// name the kind of file, in the words of the operation asked for, rather
// than "No such device or address".
Error openFailure(std::string_view refusalOp, std::string_view path, int err) {
    if (err == ENXIO) {
        std::string p(path);
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return notRegular(refusalOp, path, typeOf(st.st_mode));
        }
    }
    return sysError("open", path, err);
}

Error tooLarge(std::string_view path, std::uint64_t maxBytes) {
    return Error{"read " + std::string(path) + ": larger than the " + std::to_string(maxBytes >> 20) +
                     " MiB allowed for the program's own files",
                 EFBIG, ErrorKind::Other};
}

FileInfo infoOf(const struct stat& st) {
    FileInfo info;
    info.type = typeOf(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modifiedNanos = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    info.mode = st.st_mode & 07777;
    return info;
}

// Writes all the bytes, looping on short and interrupted writes. `written`,
// when given, receives how many went in, also when a write fails part way.
Status writeAll(int fd, std::string_view bytes, std::string_view op, std::string_view path,
                std::size_t* written = nullptr) {
    std::size_t done = 0;
    Status result;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = fail(sysError(op, path, errno));
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) *written = done;
    return result;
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

// The confinement in force, if any (see WriteConfinement).
std::optional<WriteConfinement::Bounds> gConfinement;

bool isInside(std::string_view folder, std::string_view path) {
    if (folder == "/") return path.starts_with('/');
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Refuses an operation on `path` whose real landing place lies outside the
// confinement in force.
Status confinedTo(std::string_view op, std::string_view path, std::string_view landed) {
    if (!gConfinement) return {};
    std::string m;
    m.append(op);
    m.push_back(' ');
    m.append(path);
    if (gConfinement->error) {
        m.append(": refused, the workspace's real path is unknown: ");
        m.append(gConfinement->error->message);
        return fail(Error{std::move(m), gConfinement->error->sysErrno, ErrorKind::Other});
    }
    if (isInside(gConfinement->folder, landed)) return {};
    m.append(": leads to ");
    m.append(landed);
    m.append(", outside the workspace ");
    m.append(gConfinement->folder);
    return fail(Error{std::move(m), EXDEV, ErrorKind::Other});
}

// The entry itself with its folder resolved: where an operation that never
// follows a final link (mkdir, rename, unlink) acts.
Result<std::string> resolveEntry(std::string_view path) {
    auto folder = resolvePath(dirName(path));
    TW_TRY(folder);
    std::string landed = *folder;
    if (landed != "/") landed.push_back('/');
    landed.append(baseName(path));
    return landed;
}

// The real path, walked below the confinement a component at a time; with
// `finalEntry`, what the last component is (st_mode 0 when it is missing or
// was not looked at itself), which a caller need not ask for again.
Result<std::string> resolveNoting(std::string_view path, struct stat* finalEntry);

// Where an operation on `path` really lands, checked against the
// confinement: the resolved path under a confinement, the path itself
// without one. A path that cannot be walked (a file where a folder belongs,
// a loop of links) is handed back as it is: the operation cannot get
// through it either and reports the system's own error.
Result<std::string> landing(std::string_view op, std::string_view path, bool followFinalLink,
                            struct stat* finalEntry = nullptr) {
    if (finalEntry != nullptr) finalEntry->st_mode = 0;
    if (!gConfinement) return std::string(path);
    if (gConfinement->error) return fail(confinedTo(op, path, path).error());
    auto landed = followFinalLink ? resolveNoting(path, finalEntry) : resolveEntry(path);
    if (!landed) return std::string(path);
    TW_TRY(confinedTo(op, path, *landed));
    return std::move(*landed);
}

// Where an open of `path` lands, with what lies there in `st` (st_mode 0
// when nothing does): what the confined walk saw of it, else stat's answer.
Result<std::string> openLanding(std::string_view path, struct stat& st) {
    auto target = landing("open", path, true, &st);
    if (target && st.st_mode == 0 && ::stat(target->c_str(), &st) != 0) st.st_mode = 0;
    return target;
}

// Splits a path into its components and puts them on the walk stack so that
// the first component is taken next.
void pushComponents(std::vector<std::string>& todo, std::string_view path) {
    const std::vector<std::string_view> parts = splitElements(path);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.emplace_back(*it);
}

Result<std::string> readLink(const std::string& path, std::size_t sizeHint) {
    std::size_t size = std::max<std::size_t>(sizeHint + 1, PATH_MAX);
    for (;;) {
        std::string target(size, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return fail(sysError("readlink", path, errno));
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        size *= 2;
    }
}

// Opens for appending, creating a missing file. Never blocks (a FIFO without
// a reader, a device) and keeps the descriptor only for a regular file.
Result<int> openForAppend(std::string_view path, mode_t mode) {
    struct stat st {};
    auto target = openLanding(path, st);
    TW_TRY(target);
    // Under a confinement the target has no link left at its end; one that
    // shows up in the meantime is refused rather than followed.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | (gConfinement ? O_NOFOLLOW : 0);
    if (st.st_mode != 0 && !S_ISREG(st.st_mode)) {
        return fail(notRegular("open", path, typeOf(st.st_mode)));
    }
    int fd = ::open(target->c_str(), flags, mode);
    if (fd < 0) return fail(openFailure("open", path, errno));
    // The path may have been replaced since it was looked at.
    std::optional<Error> refused;
    if (::fstat(fd, &st) != 0) {
        refused = sysError("stat", path, errno);
    } else if (!S_ISREG(st.st_mode)) {
        refused = notRegular("open", path, typeOf(st.st_mode));
    }
    if (refused) {
        ::close(fd);
        return fail(std::move(*refused));
    }
    // Back to blocking writes; of the flags the open set, only O_APPEND is
    // one F_SETFL keeps or changes.
    if (::fcntl(fd, F_SETFL, O_APPEND) != 0) {
        Error e = sysError("fcntl", path, errno);
        ::close(fd);
        return fail(std::move(e));
    }
    return fd;
}

}  // namespace

WriteConfinement::WriteConfinement(std::string_view folder) : previous(std::move(gConfinement)) {
    Bounds bounds;
    if (auto real = resolvePath(folder)) {
        bounds.folder = std::move(*real);
        bounds.given = std::string(folder);
    } else {
        bounds.error = wrapError("resolve " + std::string(folder), real.error());
    }
    gConfinement = std::move(bounds);
}

WriteConfinement::~WriteConfinement() { gConfinement = std::move(previous); }

bool isNotExist(const Error& e) { return e.sysErrno == ENOENT; }

std::string dirName(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string baseName(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<std::string_view> splitElements(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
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

namespace {

// openForReading; a socket, which cannot even be opened, is refused in the
// words of the operation asked for.
Result<ReadableFile> openReadable(std::string_view path, std::string_view op) {
    TW_TRY(checkPath(path));
    ReadableFile file;
    file.path = std::string(path);
    file.fd = ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) return fail(openFailure(op, path, errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return fail(sysError("stat", path, errno));
    file.info = infoOf(st);
    if (file.info.type == FileType::Regular) {
        // Back to blocking reads (no other status flag was set).
        if (::fcntl(file.fd, F_SETFL, 0) != 0) {
            return fail(sysError("fcntl", path, errno));
        }
    }
    return file;
}

}  // namespace

Result<std::string> readFile(std::string_view path, std::uint64_t maxBytes) {
    auto file = openReadable(path, "read");
    TW_TRY(file);
    if (file->info.type != FileType::Regular) return fail(notRegular("read", path, file->info.type));
    if (file->info.size > maxBytes) return fail(tooLarge(path, maxBytes));
    // Read straight into the result, one byte more than the file holds so
    // that the read which finds the end needs no second buffer; the spare
    // capacity behind the text lets a JSON parser read it where it lies.
    std::string out;
    out.reserve(static_cast<std::size_t>(file->info.size) + 1 + kReadSpareBytes);
    // Not zeroed first: the read fills what is kept.
    out.resize_and_overwrite(static_cast<std::size_t>(file->info.size) + 1,
                             [](char*, std::size_t size) { return size; });
    std::size_t length = 0;
    for (;;) {
        // The file grew while it was read.
        if (length == out.size()) out.resize(std::min<std::uint64_t>(out.size() * 2, maxBytes + 1));
        auto n = readSome(*file, out.data() + length, out.size() - length);
        TW_TRY(n);
        if (*n == 0) break;
        length += *n;
        if (length > maxBytes) return fail(tooLarge(path, maxBytes));
    }
    out.resize(length);
    if (out.capacity() - length < kReadSpareBytes) out.reserve(length + kReadSpareBytes);
    return out;
}

namespace {

Status makeDirectoriesUnchecked(std::string p, mode_t mode) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return fail(sysError("mkdir", p, ENOTDIR));
    }
    std::string parent = dirName(p);
    if (parent != p && parent != "." && parent != "/") {
        TW_TRY(makeDirectoriesUnchecked(parent, mode));
    }
    if (::mkdir(p.c_str(), mode) != 0) {
        int err = errno;
        // Another process may have made it in the meantime.
        if (err == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return fail(sysError("mkdir", p, err));
    }
    return {};
}

}  // namespace

Status makeDirectories(std::string_view path, mode_t mode) {
    TW_TRY(checkPath(path));
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return {};
    // Where the folder really is, a link to an existing one included. The
    // parents created on the way lie on that same path.
    struct stat st {};
    TW_TRY(landing("mkdir", p, true, &st));
    if (S_ISDIR(st.st_mode)) return {};  // the walk found the folder there
    return makeDirectoriesUnchecked(std::move(p), mode);
}

bool writableFileThere(std::string_view path) {
    if (!checkPath(path)) return false;
    struct stat st {};
    auto target = openLanding(path, st);
    return target && S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) == 0;
}

Status touchFile(std::string_view path, mode_t mode) {
    TW_TRY(checkPath(path));
    // The usual case, a regular file that is there and writable, needs no
    // open: asking whether it could be opened for writing answers the same.
    // Anything else is opened, which reports what stands in the way.
    if (writableFileThere(path)) return {};
    auto fd = openForAppend(path, mode);
    TW_TRY(fd);
    if (::close(*fd) != 0) return fail(sysError("close", path, errno, ErrorKind::Close));
    return {};
}

Status appendFile(std::string_view path, std::string_view bytes, mode_t mode) {
    TW_TRY(checkPath(path));
    auto fd = openForAppend(path, mode);
    TW_TRY(fd);
    // Normally one write takes all the bytes. A full disk takes part of them
    // and then fails: the part is cut off again, so the file never ends in
    // half a record. Where the record began is only known once some of it is
    // in (an appending write lands wherever the end is by then).
    std::size_t done = 0;
    Status written = writeAll(*fd, bytes, "write", path, &done);
    if (!written && done > 0) {
        // Cut back only while the file still ends with this record's part:
        // bytes another writer added after it are not this append's to drop.
        off_t end = ::lseek(*fd, 0, SEEK_CUR);
        struct stat st {};
        if (end >= static_cast<off_t>(done) && ::fstat(*fd, &st) == 0 && st.st_size == end) {
            (void)::ftruncate(*fd, end - static_cast<off_t>(done));
        }
    }
    ::close(*fd);  // the data is in the file; a close error changes nothing
    return written;
}

namespace {

std::int64_t monotonicMillis() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Takes the lock, waiting until the deadline (monotonic milliseconds) at
// most; false when it was not had.
bool lockExclusive(int fd, std::int64_t deadline) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || monotonicMillis() >= deadline) return false;
        struct timespec pause {0, 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Whether the descriptor still is the file at the path (links followed): a
// file replaced by rename leaves the old one's holders behind.
bool stillAtPath(int fd, std::string_view path) {
    std::string p(path);
    struct stat held {}, now {};
    return ::fstat(fd, &held) == 0 && ::stat(p.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
           held.st_ino == now.st_ino;
}

}  // namespace

Status withFileLock(std::string_view path, mode_t mode, const std::function<Status()>& body, bool createMissing) {
    TW_TRY(checkPath(path));
    // Opened only to be locked: never blocking, regular files only.
    auto open = [&]() -> Result<int> {
        if (createMissing) return openForAppend(path, mode);
        std::string p(path);
        int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return fail(sysError("open", path, errno));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return fail(sysError("open", path, EINVAL));
        }
        return fd;
    };
    // A file replaced while its lock was awaited is locked again under its
    // new self, for as long as the wait lasts.
    const std::int64_t deadline = monotonicMillis() + kLockWaitMillis;
    for (;;) {
        auto fd = open();
        if (!fd) break;
        if (!lockExclusive(*fd, deadline)) {
            ::close(*fd);
            break;
        }
        if (!stillAtPath(*fd, path)) {
            ::close(*fd);
            if (monotonicMillis() >= deadline) break;
            continue;
        }
        Status result = body();
        ::close(*fd);  // releases the lock
        return result;
    }
    return body();
}

Status writeFileAtomically(std::string_view path, std::string_view bytes, mode_t mode) {
    return writeFileAtomically(path, [bytes](const ByteSink& sink) { sink(bytes); }, mode);
}

Status writeFileAtomically(std::string_view path, const std::function<void(const ByteSink&)>& produce, mode_t mode) {
    TW_TRY_NOTE(checkPath(path), "create temp file");
    TW_TRY_NOTE(landing("replace", path, false), "create temp file");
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
    Status written;
    produce([&](std::string_view piece) {
        if (written) written = writeAll(fd, piece, "write", tmp);
    });
    if (!written) return abandon("write temp file", written.error());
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

Result<std::string> resolvePath(std::string_view path) { return resolveNoting(path, nullptr); }

namespace {

Result<std::string> resolveNoting(std::string_view path, struct stat* finalEntry) {
    if (finalEntry != nullptr) finalEntry->st_mode = 0;
    TW_TRY(checkPath(path));
    std::string full;
    if (!path.starts_with('/')) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return fail(sysError("getcwd", path, errno));
        full = cwd;
        full.push_back('/');
    }
    full.append(path);

    std::vector<std::string> todo;
    std::string resolved;  // empty stands for "/"
    // Every path the program writes lies in the confined folder, whose real
    // path is known already: only the components below it are walked.
    const WriteConfinement::Bounds* bounds = gConfinement ? &*gConfinement : nullptr;
    if (bounds && !bounds->error && bounds->given.size() > 1 && bounds->given.front() == '/' &&
        bounds->folder.size() > 1 && isInside(bounds->given, full)) {
        resolved = bounds->folder;
        pushComponents(todo, std::string_view(full).substr(bounds->given.size()));
    } else {
        pushComponents(todo, full);
    }
    bool missing = false;  // from here on nothing exists: no link left to follow
    int links = 0;
    struct stat entry {};  // what the last component taken is, when it was looked at (else st_mode 0)
    while (!todo.empty()) {
        const std::string_view part = todo.back();
        if (part == "." || part == "..") {
            if (part == "..") resolved.resize(std::min(resolved.rfind('/'), resolved.size()));
            todo.pop_back();
            entry.st_mode = 0;
            continue;
        }
        std::string next = resolved + "/";
        next += part;
        todo.pop_back();
        entry.st_mode = 0;
        if (!missing) {
            struct stat st {};
            if (::lstat(next.c_str(), &st) != 0) {
                if (errno != ENOENT) return fail(sysError("lstat", next, errno));
                missing = true;
            } else if (S_ISLNK(st.st_mode)) {
                if (++links > 40) return fail(sysError("readlink", path, ELOOP));
                auto target = readLink(next, static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0));
                TW_TRY(target);
                if (target->empty()) return fail(sysError("readlink", next, ENOENT));
                if (target->front() == '/') resolved.clear();
                pushComponents(todo, *target);
                continue;
            } else {
                entry = st;
            }
        }
        resolved = std::move(next);
    }
    if (finalEntry != nullptr) *finalEntry = entry;
    return resolved.empty() ? std::string("/") : resolved;
}

}  // namespace

Status replaceFileFollowingLinks(std::string_view path, std::string_view bytes, mode_t newFileMode) {
    auto target = resolvePath(path);
    TW_TRY(target);
    TW_TRY(confinedTo("replace", path, *target));
    mode_t mode = newFileMode;
    struct stat st {};
    if (::stat(target->c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return fail(notRegular("replace", path, typeOf(st.st_mode)));
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(sysError("stat", *target, errno));
    }
    return writeFileAtomically(*target, bytes, mode);
}

Status setModifiedTime(std::string_view path, std::int64_t modifiedNanos) {
    TW_TRY(checkPath(path));
    TW_TRY(landing("utimes", path, false));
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
    TW_TRY(landing("remove", path, false));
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

Result<ReadableFile> openForReading(std::string_view path) { return openReadable(path, "open"); }

Result<std::size_t> readSome(ReadableFile& file, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        return fail(sysError("read", file.path, errno));
    }
}

Result<std::size_t> readAt(ReadableFile& file, std::uint64_t offset, char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(file.fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(sysError("read", file.path, errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

Result<std::vector<DirEntry>> listDirectory(std::string_view path) {
    TW_TRY(checkPath(path));
    std::string p(path);
    // Listed without stamping the folder's access time: that stamp marks the
    // folder's inode dirty, and the next fsync of a file created in it (or
    // of the folder) must then write the inode out and wait for the disk.
    // A folder of another owner refuses O_NOATIME and is listed as usual.
    int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(sysError("open", path, errno));
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int cause = errno;
        ::close(fd);
        return fail(sysError("open", path, cause));
    }
    std::vector<DirEntry> entries;
    while (struct dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        DirEntry entry;
        entry.name = std::string(name);
        // Most file systems name the entry's type in the listing itself;
        // only the others cost a look at each entry.
        if (e->d_type != DT_UNKNOWN) {
            entry.type = typeOf(DTTOIF(e->d_type));
        } else if (struct stat st {}; ::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.type = typeOf(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace tarnwell::fs
