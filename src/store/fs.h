#pragma once
// The one file layer of the program. Every call refuses a path holding a NUL
// byte before touching the system (a C path would silently end there and the
// call could land on another file). Errors carry the errno they came from.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwell::fs {

// True for the error of a path that does not exist.
bool isNotExist(const Error& e);

enum class FileType { Missing, Regular, Directory, Symlink, Other };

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

// The whole file.
Result<std::string> readFile(std::string_view path);

// Creates the folder and any missing parent with the given mode.
Status makeDirectories(std::string_view path, mode_t mode = 0755);

// Opens for append, creating the file with 0644 when missing; closes at once.
// Errors: the open's and the close's, unwrapped; a failed close has kind
// ErrorKind::Close.
Status touchFile(std::string_view path, mode_t mode = 0644);

// Appends the bytes with a single write on an O_APPEND descriptor (looping
// only on a short write), so records of concurrent writers never interleave.
Status appendFile(std::string_view path, std::string_view bytes, mode_t mode = 0644);

// Replaces the file through a temporary file in the same folder: create,
// chmod, write, fsync, close, rename, fsync the folder.
Status writeFileAtomically(std::string_view path, std::string_view bytes, mode_t mode);

// Rewrites a user-facing file whole without ever leaving it half written:
// a symbolic link (also a chain of them, also a dangling one) is followed to
// the file it names, and that file is replaced through writeFileAtomically
// in its own folder, so the link itself stays. An existing file keeps its
// permission bits; a new one gets newFileMode.
Status replaceFileFollowingLinks(std::string_view path, std::string_view bytes, mode_t newFileMode = 0644);

// The path a chain of symbolic links at `path` ends at (path itself when it
// is no link). Relative link texts count from the link's folder. The end of
// the chain need not exist. More than 40 links in a row fail with ELOOP.
Result<std::string> followSymlinks(std::string_view path);

// Sets the access and modification times of the path itself (a symbolic
// link's own times, not its target's); tests age files with it.
Status setModifiedTime(std::string_view path, std::int64_t modifiedNanos);

// Removes the file (a link itself, not its target).
Status removeFile(std::string_view path);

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

// Reads up to `size` bytes (retrying an interrupted read); 0 at end of file.
Result<std::size_t> readSome(ReadableFile& file, char* buffer, std::size_t size);

struct DirEntry {
    std::string name;
    FileType type = FileType::Other;  // the entry's own type; links are not followed
};
// The folder's entries without "." and "..", sorted by name.
Result<std::vector<DirEntry>> listDirectory(std::string_view path);

// The path up to its last "/" ("." without one, "/" for a top-level
// entry); text only, no file access.
std::string dirName(std::string_view path);

}  // namespace tarnwell::fs
