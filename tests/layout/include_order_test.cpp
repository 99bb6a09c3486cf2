// The folders of src/ form one layer order, and a folder includes only
// folders before it (or itself):
//   base -> os -> json -> markdown -> model -> store -> evidence -> logs -> review -> shell -> main.cpp
// An include that runs the other way fails here, naming file and line.
// simdjson's header, a large part of the whole compile, is reached only
// through the few headers meant for the sources that parse JSON themselves,
// and through none of the tests' support headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwell {
namespace {

namespace fsys = std::filesystem;

constexpr std::array<std::string_view, 10> kLayers = {"base",  "os",       "json", "markdown", "model",
                                                      "store", "evidence", "logs", "review",   "shell"};

// The layer's place in the order; main.cpp (directly in src/) comes last.
// Nothing for a folder outside the order.
std::optional<std::size_t> layerOf(std::string_view folder) {
    if (folder.empty()) return kLayers.size();
    auto it = std::find(kLayers.begin(), kLayers.end(), folder);
    if (it == kLayers.end()) return std::nullopt;
    return static_cast<std::size_t>(it - kLayers.begin());
}

// Every include of a project header that runs up the layers, and every
// source file or include outside the known folders.
std::vector<std::string> layerViolations(const fsys::path& src) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"/]+)/[^"]*")re");
    std::vector<std::string> found;
    std::vector<fsys::path> files;
    for (const auto& entry : fsys::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fsys::path& file : files) {
        const fsys::path rel = fsys::relative(file, src);
        const std::string folder = rel.has_parent_path() ? rel.begin()->string() : "";
        const std::optional<std::size_t> own = layerOf(folder);
        if (!own) {
            found.push_back("src/" + rel.string() + " lies outside the layer folders");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, kInclude)) continue;
            const std::optional<std::size_t> target = layerOf(m[1].str());
            if (!target || *target > *own) {
                found.push_back("src/" + rel.string() + ":" + std::to_string(number) + " includes " +
                                m[0].str().substr(m[0].str().find('"')) + ", which " +
                                (target ? "comes after " + (folder.empty() ? std::string("main") : folder)
                                        : std::string("is outside the layer folders")));
            }
        }
    }
    return found;
}

// The headers under the include roots (paths relative to their root,
// sorted) that include simdjson's header, directly or through other headers
// of the roots: src/ for the program, and tests/ beside it for the tests'
// support headers, which include the program's.
std::vector<std::string> headersReachingTheParser(const std::vector<fsys::path>& roots) {
    static const std::regex kProject(R"re(^\s*#\s*include\s*"([^"]+\.h)")re");
    static const std::regex kParser(R"re(^\s*#\s*include\s*[<"]simdjson\.h[>"])re");
    std::map<std::string, std::vector<std::string>> includes;
    std::set<std::string> reaching;
    std::vector<std::pair<fsys::path, fsys::path>> headers;  // root, file
    for (const fsys::path& root : roots) {
        for (const auto& entry : fsys::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && entry.path().extension() == ".h") headers.emplace_back(root, entry.path());
        }
    }
    for (const auto& [root, file] : headers) {
        const std::string header = fsys::relative(file, root).string();
        std::vector<std::string>& own = includes[header];
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, kParser)) reaching.insert(header);
            if (std::regex_search(line, m, kProject)) own.push_back(m[1].str());
        }
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [header, own] : includes) {
            if (reaching.contains(header)) continue;
            if (std::any_of(own.begin(), own.end(), [&](const std::string& h) { return reaching.contains(h); })) {
                reaching.insert(header);
                grew = true;
            }
        }
    }
    return {reaching.begin(), reaching.end()};
}

TEST(Layout, OnlyTheParsingHeadersReachSimdjson) {
    const std::vector<std::string> want = {"evidence/transcript_lines.h", "json/record_reader.h", "json/simd.h"};
    EXPECT_EQ(headersReachingTheParser({fsys::path(TARNWELL_SOURCE_DIR) / "src"}), want);
}

// Most tests include the support headers; simdjson's header stays in the
// few test sources that parse JSON themselves.
TEST(Layout, NoTestSupportHeaderReachesSimdjson) {
    const fsys::path source(TARNWELL_SOURCE_DIR);
    std::vector<std::string> found;
    for (const std::string& header : headersReachingTheParser({source / "src", source / "tests"})) {
        if (header.starts_with("support/")) found.push_back(header);
    }
    EXPECT_EQ(found, std::vector<std::string>{});
}

TEST(Layout, TheParserCheckFollowsHeadersThroughOthers) {
    support::TempDir dir;
    support::writeText(dir.file("json/simd.h"), "#include <string>\n#include <simdjson.h>\n");
    support::writeText(dir.file("json/value.h"), "#include <string>\n");
    support::writeText(dir.file("evidence/lines.h"), "#include \"json/value.h\"\n#include \"json/simd.h\"\n");
    support::writeText(dir.file("logs/log.h"), "#include \"evidence/lines.h\"\n");
    support::writeText(dir.file("logs/log.cpp"), "#include \"simdjson.h\"\n");
    const std::vector<std::string> want = {"evidence/lines.h", "json/simd.h", "logs/log.h"};
    EXPECT_EQ(headersReachingTheParser({dir.path}), want);

    // A header of a second root reaches it through the first root's headers.
    support::TempDir tests;
    support::writeText(tests.file("support/helpers.h"), "#include \"logs/log.h\"\n");
    support::writeText(tests.file("support/plain.h"), "#include \"json/value.h\"\n");
    const std::vector<std::string> both = {"evidence/lines.h", "json/simd.h", "logs/log.h", "support/helpers.h"};
    EXPECT_EQ(headersReachingTheParser({dir.path, tests.path}), both);
}

TEST(Layout, EveryIncludeRunsDownTheLayers) {
    const std::vector<std::string> found = layerViolations(fsys::path(TARNWELL_SOURCE_DIR) / "src");
    for (const std::string& v : found) ADD_FAILURE() << v;
    EXPECT_TRUE(found.empty());
}

TEST(Layout, TheCheckCatchesAWrongEdge) {
    struct Case {
        const char* file;
        const char* text;
        bool ok;
    } cases[] = {
        {"store/a.cpp", "#include \"store/a.h\"\n#include \"model/state.h\"\n#include <string>\n", true},
        {"store/a.cpp", "#include \"review/entry.h\"\n", false},
        {"json/a.h", "  #  include \"base/error.h\"\n", true},
        {"json/a.h", "#include \"store/error.h\"\n", false},
        {"main.cpp", "#include \"review/entry.h\"\n", true},
        {"evidence/a.cpp", "#include \"tools/x.h\"\n", false},
        {"tools/a.cpp", "#include \"base/text.h\"\n", false},
    };
    for (const Case& c : cases) {
        support::TempDir dir;
        support::writeText(dir.file(c.file), c.text);
        EXPECT_EQ(layerViolations(dir.path).empty(), c.ok) << c.file << ": " << c.text;
    }
}

}  // namespace
}  // namespace tarnwell
