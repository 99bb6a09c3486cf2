// The floor the many-line transcript is measured against: a program that
// reads the file through one 64 KiB buffer and parses every line with
// simdjson's DOM parser, one parser reused, each line parsed where it lies
// when it lies whole in the buffer. Exits 1 when a line fails to parse.
//
// With --read it only reads the file through the same buffer, to its end:
// the floor of a transcript whose lines the event passes over unparsed.
#include <fcntl.h>
#include <unistd.h>

#include <simdjson.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kBuffer = 65536;

bool parseLine(simdjson::dom::parser& parser, const char* data, std::size_t size) {
    while (size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r')) --size;
    if (size == 0) return true;
    return !parser.parse(data, size, false).error();
}

// Reads the file to its end and nothing else; fails on an empty file.
int readOnly(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 1;
    static char buffer[kBuffer];
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, kBuffer);
        if (n < 0) return 1;
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return readOnly(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [--read] <transcript>\n", argv[0]);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    simdjson::dom::parser parser;
    static char buffer[kBuffer + simdjson::SIMDJSON_PADDING];
    std::string carried;  // a line that runs past the buffer
    std::size_t lines = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, kBuffer);
        if (n < 0) return 1;
        if (n == 0) break;
        const char* p = buffer;
        const char* end = buffer + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (nl == nullptr) {
                carried.append(p, end);
                break;
            }
            if (carried.empty()) {
                ok = parseLine(parser, p, static_cast<std::size_t>(nl - p)) && ok;
            } else {
                carried.append(p, nl);
                carried.reserve(carried.size() + simdjson::SIMDJSON_PADDING);
                ok = parseLine(parser, carried.data(), carried.size()) && ok;
                carried.clear();
            }
            ++lines;
            p = nl + 1;
        }
    }
    if (!carried.empty()) {
        carried.reserve(carried.size() + simdjson::SIMDJSON_PADDING);
        ok = parseLine(parser, carried.data(), carried.size()) && ok;
        ++lines;
    }
    ::close(fd);
    return ok && lines > 0 ? 0 : 1;
}
