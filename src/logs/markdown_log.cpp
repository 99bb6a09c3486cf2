#include "logs/markdown_log.h"

#include <string>

#include "logs/blank_file.h"
#include "os/fs.h"

namespace tarnwell {

Status appendMarkdownLogRecord(std::string_view path, std::optional<std::string_view> header, std::string_view body) {
    TW_TRY(fs::makeDirectories(fs::dirName(path), 0755));
    // A blank log gets the header first: the look and the append hold the
    // log's lock, so of processes appending at once only one writes it.
    return fs::withFileLock(path, 0644, [&]() -> Status {
        auto blank = fileIsBlank(path);
        TW_TRY(blank);
        // The whole record, with its header or separator, goes out in one
        // write, so records of processes running close together never
        // interleave.
        std::string out;
        out.reserve((header ? header->size() : 0) + kLogHeaderSeparator.size() + body.size() + 1);
        if (!*blank) {
            out.append(kLogRecordSeparator);
        } else if (header) {
            out.append(*header).append(kLogHeaderSeparator);
        }
        out.append(body);
        if (!out.empty() && out.back() != '\n') out.push_back('\n');
        return fs::appendFile(path, out, 0644);
    });
}

}  // namespace tarnwell
