#pragma once
// Appending one record to one of the program's markdown logs: the first
// record of a blank log follows the log's header (when the log has one),
// every later record a separator line.
#include <optional>
#include <string_view>

#include "base/error.h"

namespace tarnwell {

// Between a log's header and its first record, and between two records.
inline constexpr std::string_view kLogHeaderSeparator = "\n\n---\n\n";
inline constexpr std::string_view kLogRecordSeparator = "\n---\n\n";

// Appends the body to the file at path, in one write: behind the header and
// the header separator when the file is missing or blank (behind nothing for
// a log without a header), behind the record separator otherwise, and ended
// in a line feed when it lacks one. Creates the folder and the file when
// missing. File errors come back unwrapped.
Status appendMarkdownLogRecord(std::string_view path, std::optional<std::string_view> header, std::string_view body);

}  // namespace tarnwell
