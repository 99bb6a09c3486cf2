/*
 * Mounts a size-limited tmpfs over a folder and fills it on demand. fill uses up its blocks and
 * takeFileSlots its file slots. Both record the files they make, so that release, and the
 * destructor before it unmounts, can give the space back.
 */
#include "support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tarnwell::support {

SmallDisk::SmallDisk(std::string folder, std::size_t bytes, std::size_t inodes) : path(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // For 1048576 bytes and 8 inodes the options read "size=1048576,nr_inodes=8".
    std::string options = "size=" + std::to_string(bytes);
    if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        refusal = "mount -t tmpfs -o " + options + " tmpfs " + path + ": " + std::strerror(errno);
    }
}

SmallDisk::~SmallDisk() {
    release();
    if (!mounted()) return;
    // A file still open somewhere keeps the mount busy: detach it then.
    if (::umount(path.c_str()) != 0) ::umount2(path.c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
    const std::string filler = path + "/filler-" + std::to_string(fillers.size());
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    fillers.push_back(filler);
    const std::string block(65536, 'f');
    // Writes 64 KiB at a time until a write falls short, then halves the size down to 1 byte, so
    // free space smaller than a block is taken too. The loop ends when the size drops to 0.
    for (std::size_t size = block.size(); size >= 1; size /= 2) {
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    ::close(fd);
}

void SmallDisk::takeFileSlots(std::size_t keep) {
    std::vector<std::string> taken;
    for (;;) {
        const std::string slot = path + "/slot-" + std::to_string(fillers.size() + taken.size());
        // O_EXCL makes a name that is already present end the loop rather than reuse that file;
        // any other open failure, such as no free inode, ends it too.
        int fd = ::open(slot.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) break;
        ::close(fd);
        taken.push_back(slot);
    }
    // Deleting keep of the new files gives their slots back; when fewer were taken, all of them
    // are deleted.
    for (std::size_t i = 0; i < keep && !taken.empty(); ++i) {
        ::unlink(taken.back().c_str());
        taken.pop_back();
    }
    // The slot files join the fillers, so release deletes them too; their numbers continue after
    // the fillers' count.
    fillers.insert(fillers.end(), taken.begin(), taken.end());
}

void SmallDisk::release() {
    for (const std::string& f : fillers) ::unlink(f.c_str());
    fillers.clear();
}

}  // namespace tarnwell::support
