#pragma once
// A small tmpfs mounted over a folder, for tests of a full disk. Mounting
// needs the right to mount (tests run as root); where it is refused, the
// disk is not mounted and `refusal` says why, so the test can skip.
#include <cstddef>
#include <string>
#include <vector>

namespace tarnwell::support {

struct SmallDisk {
    // Creates the folder (and its parents) and mounts a tmpfs of `bytes`
    // over it; `inodes` limits its number of files when not 0.
    SmallDisk(std::string folder, std::size_t bytes, std::size_t inodes = 0);
    ~SmallDisk();  // releases and unmounts
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return refusal.empty(); }

    // Takes every free block with a filler file: nothing more can be
    // written, though a file's last page may still take a few bytes.
    void fill();
    // Takes every free file slot but `keep`: no more files can be made,
    // while existing files may still grow.
    void takeFileSlots(std::size_t keep);
    // Gives back what fill and takeFileSlots took.
    void release();

    std::string path;
    std::string refusal;

  private:
    std::vector<std::string> fillers;
};

}  // namespace tarnwell::support
