#include "os/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "os/fs_internal.h"

namespace tarnwell::fs {

Error sysError(std::string_view op, std::string_view path, int err, ErrorKind kind) {
    std::string m;
    m.append(op);
    m.push_back(' ');
    m.append(path);
    m.append(": ");
    m.append(std::strerror(err));
    return Error{std::move(m), err, kind};
}

Status checkPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return fail(Error{"path contains an unsupported null byte", EINVAL, ErrorKind::Other});
    }
    return {};
}

namespace {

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
Error openFailure(std::string_view refusalOp, std::string_view path, int err, int folder, const std::string& name) {
    if (err == ENXIO) {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) {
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

// Opens the entry reached for appending, creating it when missing. Never
// blocks (a FIFO without a reader, a device) and keeps the descriptor only
// for a regular file with no other name: a hard link shares its bytes with
// a name that may lie anywhere, outside the workspace too.
Result<int> openForAppend(std::string_view path, mode_t mode) {
    auto at = reach("open", path, {});
    TW_TRY(at);
    if (at->entry.st_mode != 0 && !S_ISREG(at->entry.st_mode)) {
        return fail(notRegular("open", path, typeOf(at->entry.st_mode)));
    }
    // The walk left no link at the end; one that shows up in the meantime is
    // refused rather than followed.
    OwnedFd fd(::openat(at->folder, at->name.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, mode));
    if (fd.get() < 0) return fail(openFailure("open", path, errno, at->folder, at->name));
    // The entry may have been replaced since it was looked at.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(sysError("stat", path, errno));
    if (!S_ISREG(st.st_mode)) return fail(notRegular("open", path, typeOf(st.st_mode)));
    if (st.st_nlink > 1) return fail(hardLinked("open", path, st.st_nlink));
    // Back to blocking writes; of the flags the open set, only O_APPEND is
    // one F_SETFL keeps or changes.
    if (::fcntl(fd.get(), F_SETFL, O_APPEND) != 0) return fail(sysError("fcntl", path, errno));
    return fd.release();
}

}  // namespace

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
    if (file.fd < 0) return fail(openFailure(op, path, errno, AT_FDCWD, file.path));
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

Result<ReadableFile> openFileToRead(std::string_view path, std::uint64_t maxBytes) {
    auto file = openReadable(path, "read");
    TW_TRY(file);
    if (file->info.type != FileType::Regular) return fail(notRegular("read", path, file->info.type));
    if (file->info.size > maxBytes) return fail(tooLarge(path, maxBytes));
    return file;
}

Error fileTooLarge(std::string_view path, std::uint64_t maxBytes) { return tooLarge(path, maxBytes); }

Result<std::string> readFile(std::string_view path, std::uint64_t maxBytes) {
    auto file = openFileToRead(path, maxBytes);
    TW_TRY(file);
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

Status makeDirectories(std::string_view path, mode_t mode) {
    TW_TRY(checkPath(path));
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return {};
    // Where the folder really is, a link to an existing one included; the
    // missing folders on the way are made as the walk meets them.
    auto at = reach("mkdir", p, {.followFinal = true, .createFolders = true, .folderMode = mode});
    TW_TRY(at);
    if (S_ISDIR(at->entry.st_mode)) return {};
    if (at->entry.st_mode != 0) return fail(sysError("mkdir", p, ENOTDIR));
    if (::mkdirat(at->folder, at->name.c_str(), mode) != 0) {
        int err = errno;
        // Another process may have made it in the meantime.
        struct stat st {};
        if (err == EEXIST && ::fstatat(at->folder, at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode)) {
            return {};
        }
        return fail(sysError("mkdir", p, err));
    }
    return {};
}

bool writableFileThere(std::string_view path) {
    if (!checkPath(path)) return false;
    auto at = reach("open", path, {});
    return at && S_ISREG(at->entry.st_mode) && at->entry.st_nlink == 1 &&
           ::faccessat(at->folder, at->name.c_str(), W_OK, AT_EACCESS) == 0;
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
// most; false when it was not had, errno saying why.
bool lockExclusive(int fd, std::int64_t deadline) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || monotonicMillis() >= deadline) return false;
        struct timespec pause {0, 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the descriptor still is the file at the path (links followed): a
// file replaced by rename leaves the old one's holders behind.
bool stillAtPath(int fd, std::string_view path) {
    struct stat held {};
    auto at = reach("open", path, {});
    return at && ::fstat(fd, &held) == 0 && at->entry.st_mode != 0 && sameFile(held, at->entry);
}

// The refusal of a lock not had: still held by another process when the
// wait ended, or one the file's system does not give.
Error notLocked(std::string_view path, int err) {
    if (err != EWOULDBLOCK) return sysError("lock", path, err);
    return Error{"lock " + std::string(path) + ": still held by another process after " +
                     std::to_string(kLockWaitMillis) + " ms",
                 err, ErrorKind::Other};
}

}  // namespace

Status withFileLock(std::string_view path, mode_t mode, const std::function<Status()>& body) {
    TW_TRY(checkPath(path));
    // A file replaced while its lock was awaited is locked again under its
    // new self, for as long as the wait lasts.
    const std::int64_t deadline = monotonicMillis() + kLockWaitMillis;
    for (;;) {
        auto fd = openForAppend(path, mode);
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

namespace {

// A temporary file beside the entry `at` names, made to be renamed over it
// (`shown` is the entry's path in messages). Until that rename, every way
// out, an exception too, closes and removes it.
class TempBeside {
public:
    TempBeside(const Reached& at, std::string_view shown) : at_(at), folder_(dirName(shown)), shown_(shown) {}
    ~TempBeside() {
        if (fd_ >= 0) ::close(fd_);
        if (!placed_ && !name_.empty()) ::unlinkat(at_.folder, name_.c_str(), 0);
    }
    TempBeside(const TempBeside&) = delete;
    TempBeside& operator=(const TempBeside&) = delete;

    Status create(mode_t mode) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = at_.name + ".tmp-" + std::to_string(nextRandom() % 10000000000ULL);
            fd_ = ::openat(at_.folder, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
        if (fd_ < 0) {
            const int err = errno;
            const std::string tried = path();
            name_.clear();  // not this one's to remove
            return fail(wrapError("create temp file", sysError("open", tried, err)));
        }
        if (::fchmod(fd_, mode) != 0) return failed("set temp file mode", "chmod");
        return {};
    }

    // A failed write ends the producer's bytes; its own failure (a source
    // it reads from) names itself and is returned as it is.
    Status write(const ByteProducer& produce) {
        Status written;
        Status produced = produce([&](std::string_view piece) {
            if (written) written = writeAll(fd_, piece, "write", path());
        });
        if (!written) return fail(wrapError("write temp file", written.error()));
        return produced;
    }

    Status sync() {
        if (::fsync(fd_) != 0) return failed(placed_ ? "sync file" : "sync temp file", "sync");
        return {};
    }

    Status close() {
        const int result = ::close(fd_);
        fd_ = -1;
        if (result != 0) return failed(placed_ ? "close file" : "close temp file", "close");
        return {};
    }

    // Renames it over the entry, which it then is.
    Status putInPlace() {
        if (::renameat(at_.folder, name_.c_str(), at_.folder, at_.name.c_str()) != 0) {
            const int err = errno;
            return fail(wrapError("replace file", sysError("rename " + path(), shown_, err)));
        }
        placed_ = true;
        return {};
    }

    // The folder's descriptor only names it; its entries, the rename among
    // them, are flushed through one opened for reading.
    Status syncFolder() {
        OwnedFd dir(::openat(at_.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0) return fail(wrapError("open parent directory for sync", sysError("open", folder_, errno)));
        if (::fsync(dir.get()) != 0) return fail(wrapError("sync parent directory", sysError("sync", folder_, errno)));
        return {};
    }

private:
    std::string path() const { return placed_ ? std::string(shown_) : folder_ + "/" + name_; }
    Status failed(std::string_view note, std::string_view op) {
        const int err = errno;
        return fail(wrapError(note, sysError(op, path(), err)));
    }

    const Reached& at_;
    const std::string folder_;
    const std::string_view shown_;
    std::string name_;
    int fd_ = -1;
    bool placed_ = false;
};

// Replaces the entry `at` names through a temporary file beside it; `shown`
// is the entry's path in messages.
Status replaceAt(const Reached& at, std::string_view shown, const ByteProducer& produce, mode_t mode) {
    TempBeside temp(at, shown);
    TW_TRY(temp.create(mode));
    TW_TRY(temp.write(produce));
    TW_TRY(temp.sync());
    TW_TRY(temp.close());
    TW_TRY(temp.putInPlace());
    return temp.syncFolder();
}

}  // namespace

Status writeFileAtomically(std::string_view path, std::string_view bytes, mode_t mode) {
    return writeFileAtomically(path, [bytes](const ByteSink& sink) { sink(bytes); }, mode);
}

Status writeFileAtomically(std::string_view path, const std::function<void(const ByteSink&)>& produce, mode_t mode) {
    TW_TRY_NOTE(checkPath(path), "create temp file");
    auto at = reach("replace", path, {.followFinal = false});
    TW_TRY_NOTE(at, "create temp file");
    return replaceAt(
        *at, path,
        [&produce](const ByteSink& sink) -> Status {
            produce(sink);
            return {};
        },
        mode);
}

Status replaceFileFollowingLinks(std::string_view path, std::string_view bytes, mode_t newFileMode) {
    return replaceFileFollowingLinks(
        path,
        [bytes](const ByteSink& sink) -> Status {
            sink(bytes);
            return {};
        },
        newFileMode);
}

Status replaceFileFollowingLinks(std::string_view path, const ByteProducer& produce, mode_t newFileMode) {
    TW_TRY(checkPath(path));
    auto at = reach("replace", path, {});
    TW_TRY(at);
    mode_t mode = newFileMode;
    if (at->entry.st_mode != 0) {
        if (!S_ISREG(at->entry.st_mode)) return fail(notRegular("replace", path, typeOf(at->entry.st_mode)));
        mode = at->entry.st_mode & 07777;
    }
    return replaceAt(*at, at->landed, produce, mode);
}

namespace {

// A regular file this process may not read, opened for writing only so
// that it can be locked. Reached as a write reaches its file, and only
// opened once the walk found a regular file there: opening a device may
// do something of its own.
Result<ReadableFile> openToLockOnly(std::string_view path) {
    auto at = reach("open", path, {});
    TW_TRY(at);
    if (!S_ISREG(at->entry.st_mode)) return fail(notRegular("open", path, typeOf(at->entry.st_mode)));
    ReadableFile file;
    file.path = std::string(path);
    file.fd = ::openat(at->folder, at->name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (file.fd < 0) return fail(openFailure("open", path, errno, at->folder, at->name));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return fail(sysError("stat", path, errno));
    file.info = infoOf(st);
    if (file.info.type != FileType::Regular) return fail(notRegular("open", path, file.info.type));
    return file;
}

Result<FileSnapshot> snapshotOf(std::string_view path, std::uint64_t maxBytes, bool keepLock, bool toEmpty) {
    const std::string p(path);
    const std::int64_t deadline = monotonicMillis() + kLockWaitMillis;
    for (;;) {
        auto file = openFileToRead(path, maxBytes);
        bool readable = true;
        if (!file && toEmpty && file.error().sysErrno == EACCES) {
            file = openToLockOnly(path);
            readable = false;
        }
        TW_TRY(file);
        if (!lockExclusive(file->fd, deadline)) return fail(notLocked(path, errno));
        // A file replaced while its lock was awaited is opened again, as the
        // one now at the path, looked up as openFileToRead opens it: links
        // followed, wherever they lead.
        struct stat held {}, now {};
        if (::fstat(file->fd, &held) == 0 && ::stat(p.c_str(), &now) == 0 && sameFile(held, now)) {
            // The descriptor stays open, to be read; one that cannot be
            // read keeps the lock until the file is replaced.
            if (!keepLock && readable) (void)::flock(file->fd, LOCK_UN);
            if (static_cast<std::uint64_t>(held.st_size) > maxBytes) return fail(tooLarge(path, maxBytes));
            return FileSnapshot{std::move(*file), static_cast<std::uint64_t>(held.st_size), readable};
        }
        if (monotonicMillis() >= deadline) return fail(notLocked(path, EWOULDBLOCK));
    }
}

}  // namespace

Result<FileSnapshot> openFileSnapshot(std::string_view path, std::uint64_t maxBytes, bool keepLock) {
    return snapshotOf(path, maxBytes, keepLock, false);
}

Result<FileSnapshot> openFileSnapshotToEmpty(std::string_view path, bool keepLock) {
    return snapshotOf(path, UINT64_MAX, keepLock, true);
}

Result<bool> replaceSnapshotFile(FileSnapshot& snapshot, const ByteProducer& rewrite, const ByteProducer& carry) {
    const std::string& path = snapshot.file.path;
    TW_TRY(checkPath(path));
    auto at = reach("replace", path, {});
    TW_TRY(at);
    // Whether the entry the rename would replace still is the file read.
    const int fd = snapshot.file.fd;
    auto isSnapshot = [&] {
        struct stat held {}, entry {};
        return ::fstat(fd, &held) == 0 &&
               ::fstatat(at->folder, at->name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, entry);
    };
    if (!isSnapshot()) return false;

    // The bulk is written and flushed without the lock: appends go on
    // meanwhile, into the file read.
    TempBeside temp(*at, at->landed);
    TW_TRY(temp.create(at->entry.st_mode & 07777));
    TW_TRY(temp.write(rewrite));
    TW_TRY(temp.sync());

    // Under the lock no append is under way: what was appended since the
    // snapshot is whole, and none lands in the file after it was carried.
    // (A snapshot that kept the lock has it already.)
    if (!lockExclusive(fd, monotonicMillis() + kLockWaitMillis)) return fail(notLocked(path, errno));
    const bool current = isSnapshot();
    Status placed;
    if (current) placed = temp.write(carry);
    if (current && placed) placed = temp.putInPlace();
    (void)::flock(fd, LOCK_UN);
    if (!current) return false;
    TW_TRY(placed);

    // Flushed once the lock is let go: the carried bytes are as durable as
    // they were in the file read, whose appends are not flushed either.
    TW_TRY(temp.sync());
    TW_TRY(temp.close());
    TW_TRY(temp.syncFolder());
    return true;
}

Status setModifiedTime(std::string_view path, std::int64_t modifiedNanos) {
    TW_TRY(checkPath(path));
    auto at = reach("utimes", path, {.followFinal = false});
    TW_TRY(at);
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(modifiedNanos / 1000000000LL);
    times[0].tv_nsec = static_cast<long>(modifiedNanos % 1000000000LL);
    if (times[0].tv_nsec < 0) {
        times[0].tv_nsec += 1000000000L;
        times[0].tv_sec -= 1;
    }
    times[1] = times[0];
    if (::utimensat(at->folder, at->name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(sysError("utimes", path, errno));
    }
    return {};
}

Status removeFile(std::string_view path) {
    TW_TRY(checkPath(path));
    auto at = reach("remove", path, {.followFinal = false});
    TW_TRY(at);
    if (::unlinkat(at->folder, at->name.c_str(), 0) != 0) return fail(sysError("remove", path, errno));
    return {};
}

Result<bool> removeFileModifiedBefore(std::string_view path, std::int64_t cutoffNanos) {
    TW_TRY(checkPath(path));
    auto at = reach("remove", path, {.followFinal = false});
    TW_TRY(at);
    struct stat st {};
    if (::fstatat(at->folder, at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(sysError("lstat", path, errno));
    }
    if (infoOf(st).modifiedNanos >= cutoffNanos) return false;
    if (::unlinkat(at->folder, at->name.c_str(), 0) != 0) return fail(sysError("remove", path, errno));
    return true;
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
