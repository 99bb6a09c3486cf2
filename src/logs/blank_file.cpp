#include "logs/blank_file.h"

#include <cerrno>
#include <memory>
#include <string>

#include "base/text.h"
#include "os/fs.h"

namespace tarnwell {

namespace {

// A white-space character is at most three bytes long, so a read that ends
// within two bytes of the first byte that is not white space may have cut
// such a character in two.
constexpr std::size_t kLongestSpaceBytes = 3;
constexpr std::size_t kBlankScanChunk = 65536;

}  // namespace

Result<bool> fileIsBlank(std::string_view path) {
    auto file = fs::openForReading(path);
    if (!file && fs::isNotExist(file.error())) return true;
    TW_TRY(file);
    if (file->info.type != fs::FileType::Regular) {
        return fail(Error{"read " + std::string(path) + ": not a regular file", EINVAL, ErrorKind::Other});
    }
    // Holds the bytes not yet judged: a read's worth, or the start of a
    // character that the previous read cut in two.
    std::string window;
    // Left unfilled: every append runs this, and the reads fill what is used.
    std::unique_ptr<char[]> buffer{new char[kBlankScanChunk]};
    for (;;) {
        auto n = fs::readSome(*file, buffer.get(), kBlankScanChunk);
        TW_TRY(n);
        if (*n == 0) return isBlank(window);
        window.append(buffer.get(), *n);
        std::string_view rest = trimSpace(window);
        if (rest.empty()) {
            window.clear();
            continue;
        }
        std::size_t firstNonBlank = static_cast<std::size_t>(rest.data() - window.data());
        if (window.size() - firstNonBlank >= kLongestSpaceBytes) return false;
        window.erase(0, firstNonBlank);
    }
}

}  // namespace tarnwell
