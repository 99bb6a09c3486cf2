#pragma once
// The one file layer of the program. Every call refuses a path holding a NUL
// byte before touching the system (a C path would silently end there and the
// call could land on another file). Errors carry the errno they came from.
//
// The workspace is untrusted: any of the program's files may turn out to be
// a FIFO, a device, a folder or a link leading anywhere. So no open here
// ever blocks, only regular files are read or appended to, reads are
// bounded, and while a WriteConfinement (os/boundary.h) is in force nothing
// is written, created, appended to or removed outside its folder.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwell::fs {

// True for the error of a path that does not exist.
bool isNotExist(const Error& e);

enum class FileType { Missing, Regular, Directory, Symlink, Fifo, Socket, CharDevice, BlockDevice, Other };

struct FileInfo {
    FileType type = FileType::Missing;
    std::uint64_t size = 0;
    std::int64_t modifiedNanos = 0;  // since the Unix epoch
    mode_t mode = 0;
};

// Follows symbolic links. A missing path is an error with isNotExist true.
Result<FileInfo> statPath(std::string_view path);
// Does not follow a final symbolic link.
Result<FileInfo> lstatPath(std::string_view path);

// The program's own files (settings, state, ignore file, instructions file,
// logs) are read whole. None of them has a reason to come near this size: a
// state file holding a long turn's evidence stays within a few MiB. Anything
// larger is refused rather than read into memory.
inline constexpr std::uint64_t kMaxOwnFileBytes = 64ULL << 20;  // 64 MiB
// The session log is the one own file that grows with the session (a turn
// handoff per review-less turn); its cut-back must still work on a log far
// beyond the other files' bound, or the log could never shrink again.
inline constexpr std::uint64_t kMaxSessionLogBytes = 1ULL << 30;  // 1 GiB

// Spare capacity readFile leaves behind the text it returns.
inline constexpr std::size_t kReadSpareBytes = 64;

// Reads a regular file whole, following links. The open never blocks;
// anything but a regular file (a FIFO, socket, device or folder) and a file
// larger than maxBytes are refused with an error naming the path.
Result<std::string> readFile(std::string_view path, std::uint64_t maxBytes = kMaxOwnFileBytes);

// Creates the folder and any missing parent with the given mode.
Status makeDirectories(std::string_view path, mode_t mode = 0755);

// Opens for append, creating the file with 0644 when missing; closes at once.
// A regular file already there is only checked for write access.
// Appending, like touching, refuses a file with more than one hard link:
// its bytes are also those of a name that may lie outside the workspace.
// Errors: the open's and the close's, unwrapped; a failed close has kind
// ErrorKind::Close. The open never blocks, and anything that turns out not
// to be a regular file is refused.
Status touchFile(std::string_view path, mode_t mode = 0644);
// touchFile's usual case alone: true when the file is there, regular,
// without another hard link and writable (and nothing was done); false for
// anything else, with nothing done either, and no error.
bool writableFileThere(std::string_view path);

// Appends the bytes with a single write on an O_APPEND descriptor (looping
// only on a short write), so records of concurrent writers never interleave.
// Opens like touchFile: never blocking, regular files only. A write that
// fails part way (a full disk) takes its part back out: the file keeps its
// old content.
Status appendFile(std::string_view path, std::string_view bytes, mode_t mode = 0644);

// Runs `body` while holding an exclusive advisory lock (flock) on the file,
// creating it like appendFile when missing. The logs take it around "look at
// the file, then append", since what they append depends on what is there
// (a header or a separator before a blank file's first record): without it
// two processes could both find the file blank. Whatever replaces a log
// takes it too (openFileSnapshot, replaceSnapshotFile), so that no append
// lands in the file being replaced. A file replaced while its lock was
// awaited is locked again as the new file. The whole wait is bounded
// (kLockWaitMillis): past it, or when the file cannot be opened or locked at
// all, the body runs without the lock and meets, and reports, whatever is
// wrong with the file.
inline constexpr int kLockWaitMillis = 2000;
Status withFileLock(std::string_view path, mode_t mode, const std::function<Status()>& body);

// Replaces the file through a temporary file in the same folder: create,
// chmod, write, fsync, close, rename, fsync the folder.
Status writeFileAtomically(std::string_view path, std::string_view bytes, mode_t mode);
// The same, with the bytes handed over in pieces: `produce` passes each
// piece, in order, to the function it is given. A failed write ends the
// replacement (the pieces after it are dropped) and the file stays as it was.
using ByteSink = std::function<void(std::string_view)>;
Status writeFileAtomically(std::string_view path, const std::function<void(const ByteSink&)>& produce, mode_t mode);
// A producer that may fail part way (it reads its bytes from somewhere):
// its error ends the replacement as a failed write does, and is returned
// as it is.
using ByteProducer = std::function<Status(const ByteSink&)>;

// Rewrites a user-facing file whole without ever leaving it half written:
// a symbolic link (also a chain of them, also a dangling one) is followed to
// the file it names, and that file is replaced through writeFileAtomically
// in its own folder, so the link itself stays. An existing file keeps its
// permission bits; a new one gets newFileMode. Anything at the end of the
// links that is not a regular file is refused.
Status replaceFileFollowingLinks(std::string_view path, std::string_view bytes, mode_t newFileMode = 0644);
// The same with the bytes handed over in pieces, so that a large file is
// rewritten without being held whole.
Status replaceFileFollowingLinks(std::string_view path, const ByteProducer& produce, mode_t newFileMode = 0644);

// Sets the access and modification times of the path itself (a symbolic
// link's own times, not its target's); tests age files with it.
Status setModifiedTime(std::string_view path, std::int64_t modifiedNanos);

// Removes the entry itself; a symbolic link is removed, never its target.
Status removeFile(std::string_view path);
// The same, only when the entry's own modification time (a link's, not its
// target's) lies strictly before the cutoff; true when it was removed. The
// time is read and the entry removed in the one folder reached.
Result<bool> removeFileModifiedBefore(std::string_view path, std::int64_t cutoffNanos);

// A file opened for reading. The open never blocks (a FIFO without a writer,
// a device) and Info describes the file actually opened, so the caller can
// refuse anything that is not a regular file before reading from it.
struct ReadableFile {
    int fd = -1;
    std::string path;
    FileInfo info;

    ReadableFile() = default;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ~ReadableFile();  // closes; a close error is of no use to a reader
};

// Opens with O_NONBLOCK and follows symbolic links. For a regular file the
// descriptor is switched back to blocking reads.
Result<ReadableFile> openForReading(std::string_view path);
// A file to be read a piece at a time with readFile's refusals and wording:
// anything but a regular file, and a file larger than maxBytes. A reader
// that finds the file grown past maxBytes gives fileTooLarge.
Result<ReadableFile> openFileToRead(std::string_view path, std::uint64_t maxBytes = kMaxOwnFileBytes);
Error fileTooLarge(std::string_view path, std::uint64_t maxBytes);

// Reads up to `size` bytes (retrying an interrupted read); 0 at end of file.
Result<std::size_t> readSome(ReadableFile& file, char* buffer, std::size_t size);
// Reads `size` bytes from the offset on, fewer only at the end of the file,
// without moving the file's position.
Result<std::size_t> readAt(ReadableFile& file, std::uint64_t offset, char* buffer, std::size_t size);

// A file that other processes append to under its lock (withFileLock),
// opened to be rewritten. Its length was taken while the lock was held, when
// no locked append is half done: the bytes before it are whole records.
struct FileSnapshot {
    ReadableFile file;
    std::uint64_t size = 0;
    // False for a file opened to be emptied that this process may not
    // read: its descriptor is open for writing, only to hold the lock, and
    // nothing is read from it.
    bool readable = true;
};
// Opens the file (links followed) with openFileToRead's refusals and wording
// and takes its length under its lock, which is let go at once, or with
// `keepLock` held until replaceSnapshotFile is done or the snapshot closed.
// Unlike withFileLock, nothing goes ahead without the lock: one not had
// within kLockWaitMillis is an error.
Result<FileSnapshot> openFileSnapshot(std::string_view path, std::uint64_t maxBytes, bool keepLock = false);
// The same for a file to be replaced keeping none of its bytes: neither its
// size nor this process's want of read access stands in the way. A file it
// may not read is opened for writing instead (inside the workspace, as a
// write is), never written through, and keeps its lock until replaced, so
// that nothing is appended meanwhile that could not be read to be carried
// over.
Result<FileSnapshot> openFileSnapshotToEmpty(std::string_view path, bool keepLock = false);
// Replaces the file the snapshot was taken of as replaceFileFollowingLinks
// does (its permission bits kept), holding its lock only for the last step,
// so that appends seldom wait on the rewrite and none made meanwhile is
// lost. `rewrite`'s bytes (read from the snapshot's first `size` bytes) are
// written to the temporary file and flushed without the lock; then, under
// it, `carry` adds what the new file keeps of the bytes appended since (read
// from `size` on) and the temporary file is renamed over the file, which is
// flushed once the lock is let go. False, with nothing changed, when the file
// at the path is no longer the snapshot's (another process replaced it
// meanwhile): take a new snapshot to start over, one that keeps the lock if
// it must not happen again. A lock not had within kLockWaitMillis is an
// error, the file left as it was.
Result<bool> replaceSnapshotFile(FileSnapshot& snapshot, const ByteProducer& rewrite, const ByteProducer& carry);

struct DirEntry {
    std::string name;
    FileType type = FileType::Other;  // the entry's own type; links are not followed
};
// The folder's entries without "." and "..", sorted by name.
Result<std::vector<DirEntry>> listDirectory(std::string_view path);

// The path up to its last "/" ("." without one, "/" for a top-level
// entry) and the part after it; text only, no file access.
std::string dirName(std::string_view path);
std::string baseName(std::string_view path);
// The parts of the path between its "/" separators, empty ones left out;
// text only.
std::vector<std::string_view> splitElements(std::string_view path);

}  // namespace tarnwell::fs
