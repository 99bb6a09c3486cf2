// Fuzz target: the markdown reading primitives and the writers they read.
//
// The input read as a log: the record splitter, the heading and bullet
// readers and the fenced-block reader accept any text, never move backwards
// and give blocks that stand in the text as written. The session log's
// one-pass reading, however the text is cut into pieces, finds the blocks
// the splitter finds, the event ids their lines name and the tail that the
// splitter's blocks give.
//
// The input's pieces (split at NUL bytes) written as values of one record
// between two record headings: the record still splits into exactly its two
// blocks, every bullet reads back in order with its label and level, and
// every value reads back unchanged, apart from the writers' documented
// escapes (trimmed ends, backticks as apostrophes and line breaks as blanks
// in inline values and list items, white-space runs in list items as one
// blank, record headings inside inline values defused, three backticks in a
// fenced block as apostrophes, "(none)" and "(empty)" as no value).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "fuzz_check.h"
#include "logs/session_log.h"
#include "markdown/reader.h"
#include "markdown/writer.h"

namespace {

using namespace tarnwell;

// ---- The input read as a log ----

void checkBlocks(std::string_view text, std::string_view heading) {
    const std::vector<std::string> blocks = splitMarkdownBlocks(text, heading);
    const std::vector<std::string_view> views = splitMarkdownBlockViews(text, heading);
    FUZZ_CHECK(blocks.size() == views.size(), text);
    std::size_t from = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string& block = blocks[i];
        FUZZ_CHECK(!isBlank(block) && block.back() == '\n', block);
        const std::string_view firstLine = std::string_view(block).substr(0, block.find('\n'));
        FUZZ_CHECK(trimSpace(firstLine).find(heading) != std::string_view::npos, block);
        const bool last = i + 1 == blocks.size();
        FUZZ_CHECK(block == views[i] || (last && block == std::string(views[i]) + "\n"), block);
        // Each block stands in the text, after the one before it.
        const std::size_t at = static_cast<std::size_t>(views[i].data() - text.data());
        FUZZ_CHECK(at >= from && at + views[i].size() <= text.size(), block);
        from = at + views[i].size();
    }
}

// The retained tail made from the splitter's blocks: the blocks of turns
// older than the last `keep` go, then all but the last `keep`; a text
// without blocks is kept whole, a blank one not at all; the tail ends in one
// line feed.
std::string tailFromBlocks(std::string_view text, std::int64_t keep, std::int64_t currentTurn) {
    if (isBlank(text)) return {};
    std::vector<std::string_view> blocks = splitMarkdownBlockViews(text, kSessionEventHeading);
    if (blocks.empty()) blocks = {text};  // kept whole, whatever turn it names
    else if (currentTurn > keep) {
        std::erase_if(blocks, [&](std::string_view block) {
            const std::int64_t turn = turnNumberFromSessionEventBlock(block);
            return turn >= 1 && turn < currentTurn - keep + 1;
        });
    }
    if (blocks.size() > static_cast<std::size_t>(keep)) blocks.erase(blocks.begin(), blocks.end() - keep);
    std::string out;
    for (std::string_view block : blocks) out.append(block);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    if (!blocks.empty()) out.push_back('\n');
    return out;
}

// The first and last transcript event the blocks name by an id bullet
// outside a fenced value, each block's lines walked on their own.
std::pair<std::string, std::string> eventIDsFromBlocks(std::string_view text) {
    std::pair<std::string, std::string> ids;
    for (std::string_view block : splitMarkdownBlockViews(text, kSessionEventHeading)) {
        bool inFence = false;
        for (std::string_view line : splitMarkdownLines(block)) {
            const std::string_view t = trimSpace(line);
            if (t.starts_with("```")) {
                inFence = !inFence;
                continue;
            }
            if (inFence) continue;
            auto id = markdownBulletRawValue(t, "ID");
            if (!id) id = markdownBulletRawValue(t, "Last Rendered Event ID");
            if (!id) continue;
            const std::string_view v = trimSpace(markdownUnquoteInline(*id));
            if (v.empty()) continue;
            if (ids.first.empty()) ids.first = std::string(v);
            ids.second = std::string(v);
        }
    }
    return ids;
}

void checkSessionLogPass(std::string_view text) {
    const std::size_t records = splitMarkdownBlockViews(text, kSessionEventHeading).size();
    const auto [firstID, lastID] = eventIDsFromBlocks(text);
    const std::int64_t keep = 1 + static_cast<std::int64_t>(text.size() % 3);
    const std::int64_t currentTurn = static_cast<std::int64_t>(text.size() % 7);
    const std::string want = tailFromBlocks(text, keep, currentTurn);
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, text.size() + 1}) {
        std::size_t at = 0;
        auto scan = scanSessionLog(
            [&]() -> Result<std::string_view> {
                const std::string_view next = text.substr(at, piece);
                at += next.size();
                return next;
            },
            keep, currentTurn);
        FUZZ_CHECK(scan && scan->Records == records && scan->Size == text.size(), text);
        FUZZ_CHECK(scan->Blank == isBlank(text), text);
        FUZZ_CHECK(scan->FirstEventID == firstID && scan->LastEventID == lastID, text);
        std::string got;
        for (const SessionLogByteRange& r : scan->Retained) got.append(text.substr(r.Begin, r.End - r.Begin));
        if (!scan->Retained.empty()) got.push_back('\n');
        FUZZ_CHECK(got == want, text);
    }
}

// The reader's walk over every line, as the audit reader walks a block.
void checkWalk(std::string_view text) {
    const std::vector<std::string_view> lines = splitMarkdownLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto heading = markdownHeading(lines[i])) {
            const std::string_view t = trimSpace(lines[i]);
            const std::size_t level = static_cast<std::size_t>(heading->Level);
            FUZZ_CHECK(level >= 1 && t.size() > level && t.find_first_not_of('#') == level && t[level] == ' ', t);
            FUZZ_CHECK(heading->Text == trimmed(heading->Text), t);
            continue;
        }
        const std::size_t before = i;
        auto bullet = parseMarkdownBulletAt(lines, i);
        FUZZ_CHECK(i >= before && i < lines.size(), lines[before]);
        if (!bullet) {
            FUZZ_CHECK(i == before, lines[before]);
            continue;
        }
        std::size_t blanks = lines[before].find_first_not_of(' ');
        FUZZ_CHECK(bullet->Level == static_cast<int>(blanks / 2), lines[before]);
        FUZZ_CHECK(bullet->Label.find(':') == std::string::npos && bullet->Label == trimmed(bullet->Label),
                   bullet->Label);
        const std::string lower = toLowerAscii(trimSpace(bullet->Value));
        FUZZ_CHECK(lower != "(none)" && lower != "(empty)", bullet->Value);
        (void)markdownIntValue(bullet->Value);
        (void)markdownBoolValue(bullet->Value);
    }
}

// ---- The input's pieces written and read back ----

bool isPlaceholder(std::string_view value) {
    const std::string lower = toLowerAscii(trimSpace(value));
    return lower == "(none)" || lower == "(empty)";
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What an inline value or list item reads back as: backticks as apostrophes,
// each run of line breaks as one blank, record headings defused.
std::string expectedInline(std::string_view trimmedText) {
    std::string out;
    for (std::size_t i = 0; i < trimmedText.size();) {
        char c = trimmedText[i];
        if (c == '\r' || c == '\n') {
            while (i < trimmedText.size() && (trimmedText[i] == '\r' || trimmedText[i] == '\n')) ++i;
            out.push_back(' ');
            continue;
        }
        out.push_back(c == '`' ? '\'' : c);
        ++i;
    }
    for (std::string_view heading : {kSessionEventHeading, kAuditJudgmentHeading}) {
        out = replaceAll(out, heading, "##\xC2\xA0" + std::string(heading.substr(3)));
    }
    return isPlaceholder(out) ? std::string() : out;
}

// What a fenced value reads back as: three backticks as three apostrophes,
// one pair of enclosing backticks removed.
std::string expectedFenced(std::string_view trimmedText) {
    std::string out;
    for (std::size_t i = 0; i < trimmedText.size();) {
        if (trimmedText.compare(i, 3, "```") == 0) {
            out.append("'''");
            i += 3;
        } else {
            out.push_back(trimmedText[i++]);
        }
    }
    if (out.size() >= 2 && out.front() == '`' && out.back() == '`') out = out.substr(1, out.size() - 2);
    return isPlaceholder(out) ? std::string() : out;
}

bool hasRecordHeading(std::string_view text) {
    return text.find(kSessionEventHeading) != std::string_view::npos ||
           text.find(kAuditJudgmentHeading) != std::string_view::npos;
}

struct WrittenBullet {
    int Level = 0;
    std::string Label;
    std::string Value;      // what must read back
    std::string Original;   // what was written
    bool Clean = false;     // a value without escapes: reads back as its trimmed text
};

// A single value, through the writer the renderers use for text fields.
void writeValue(std::string& out, std::vector<WrittenBullet>& expected, int indent, const std::string& label,
                std::string_view value) {
    appendMarkdownIndentedBullet(out, indent, label, markdownMultilineAwareValue(value));
    const std::string_view t = trimSpace(value);
    if (t.empty()) return;
    WrittenBullet b{indent, label, {}, std::string(value), false};
    if (t.find('\n') != std::string_view::npos || t.size() > kMarkdownInlineMaxBytes) {
        b.Value = expectedFenced(t);
        b.Clean = t.find("```") == std::string_view::npos && !(t.front() == '`' && t.back() == '`') &&
                  !isPlaceholder(t);
    } else {
        b.Value = expectedInline(t);
        b.Clean = t.find_first_of("`\r") == std::string_view::npos && !hasRecordHeading(t) && !isPlaceholder(t);
    }
    expected.push_back(std::move(b));
}

void writeList(std::string& out, std::vector<WrittenBullet>& expected, const std::string& label,
               const std::vector<std::string>& items) {
    appendMarkdownStringList(out, label, items);
    if (items.empty()) return;
    expected.push_back(WrittenBullet{0, label, {}, {}, true});
    for (const std::string& item : items) {
        if (isBlank(item)) continue;
        const std::string words = collapseSpace(item);
        const bool clean = words.find('`') == std::string::npos && !hasRecordHeading(words) && !isPlaceholder(words);
        expected.push_back(WrittenBullet{1, {}, expectedInline(words), words, clean});
    }
}

std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

void checkWrittenValues(std::string_view input) {
    static const char* const kLabels[] = {"Summary", "Plain Language Reason", "Lesson", "Raw Payload"};
    std::string text = "# Veskari Session Log\n\n";
    text.append(kSessionEventHeading).append(" 1\n");
    std::vector<WrittenBullet> expected;
    std::vector<std::string> pieces = splitAt(input, '\0');
    if (pieces.size() > 24) pieces.resize(24);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        switch (i % 4) {
            case 0: writeValue(text, expected, 0, kLabels[(i / 4) % 4], piece); break;
            case 1: writeList(text, expected, "Output History", splitAt(piece, '\x01')); break;
            case 2: writeValue(text, expected, 2, "Evidence", piece); break;
            default: {
                std::int64_t number = 0;
                std::memcpy(&number, piece.data(), piece.size() < sizeof number ? piece.size() : sizeof number);
                appendMarkdownIntBullet(text, "First Sequence", number);
                if (number != 0) expected.push_back(WrittenBullet{0, "First Sequence", std::to_string(number), {}, true});
                appendMarkdownBoolBullet(text, "Hard Fail", piece.size() % 2 == 1);
                expected.push_back(WrittenBullet{0, "Hard Fail", piece.size() % 2 == 1 ? "true" : "false", {}, true});
            }
        }
    }
    const std::string second = std::string(kSessionEventHeading) + " 2\n- Sentinel: `end`\n";
    text.append(second);

    // No value opens a record, and none hides the next one.
    const std::vector<std::string> blocks = splitMarkdownBlocks(text, kSessionEventHeading);
    FUZZ_CHECK(blocks.size() == 2, text);
    FUZZ_CHECK(blocks[1].starts_with(second), blocks[1]);
    FUZZ_CHECK(splitMarkdownBlocks(text, kAuditJudgmentHeading).empty(), text);

    const std::vector<std::string_view> lines = splitMarkdownLines(blocks[0]);
    FUZZ_CHECK(markdownHeading(lines[0]).has_value(), lines[0]);
    std::size_t next = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto bullet = parseMarkdownBulletAt(lines, i);
        if (!bullet) {
            FUZZ_CHECK(isBlank(lines[i]), lines[i]);
            continue;
        }
        FUZZ_CHECK(next < expected.size(), bullet->Label + ": " + bullet->Value);
        const WrittenBullet& want = expected[next++];
        FUZZ_CHECK(bullet->Level == want.Level && bullet->Label == want.Label, bullet->Label + " / " + want.Label);
        FUZZ_CHECK(bullet->Value == want.Value, bullet->Value + " / expected " + want.Value);
        if (want.Clean && !want.Original.empty()) {
            FUZZ_CHECK(bullet->Value == trimmed(want.Original), bullet->Value + " / written " + want.Original);
        }
        if (want.Label == "First Sequence") FUZZ_CHECK(std::to_string(markdownIntValue(bullet->Value)) == want.Value, want.Value);
        if (want.Label == "Hard Fail") FUZZ_CHECK(markdownBoolValue(bullet->Value) == (want.Value == "true"), want.Value);
    }
    FUZZ_CHECK(next == expected.size(), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkBlocks(input, kSessionEventHeading);
    checkBlocks(input, kAuditJudgmentHeading);
    checkSessionLogPass(input);
    checkWalk(input);
    checkWrittenValues(input);
    return 0;
}
