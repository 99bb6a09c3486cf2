#pragma once
// The one file layer of the program. Every call refuses a path holding a NUL
// byte before touching the system (a C path would silently end there and the
// call could land on another file). Errors carry the errno they came from.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/error.h"

namespace tarnwell::fs {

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

Result<std::string> readFile(std::string_view path);

// Creates the folder and any missing parent with the given mode.
Status makeDirectories(std::string_view path, mode_t mode = 0755);

// Opens for append, creating the file with 0644 when missing; closes at once.
// Errors: the open's and the close's, unwrapped.
Status touchFile(std::string_view path, mode_t mode = 0644);

// Appends the bytes with a single write on an O_APPEND descriptor (looping
// only on a short write), so records of concurrent writers never interleave.
Status appendFile(std::string_view path, std::string_view bytes, mode_t mode = 0644);

// Replaces the file through a temporary file in the same folder: create,
// chmod, write, fsync, close, rename, fsync the folder.
Status writeFileAtomically(std::string_view path, std::string_view bytes, mode_t mode);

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
Result<std::vector<DirEntry>> listDirectory(std::string_view path);

// Path text helpers (no file access).
std::string dirName(std::string_view path);
std::string baseName(std::string_view path);

}  // namespace tarnwell::fs
