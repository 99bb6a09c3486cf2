#include "logs/session_log.h"

#include <cstring>
#include <unordered_set>

#include "base/text.h"
#include "markdown/reader.h"
#include "markdown/writer.h"
#include "os/fs.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/state_file.h"

namespace tarnwell {

namespace {

void appendJoinedPart(std::string& out, std::string_view prefix, const std::string& value) {
    if (isBlank(value)) return;
    if (!out.empty()) out.append(" | ");
    out.append(prefix).append(value);
}

std::string_view withoutTrailingLineFeeds(std::string_view s) {
    while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    return s;
}

// "Stop Review Handoff" for a Stop, else the event name, else the entry type.
std::string sessionEventTitle(const sessionLogRecord& record) {
    std::string_view name = trimSpace(record.HookEventName);
    if (name == "Stop") return "Stop Review Handoff";
    if (!name.empty()) return record.HookEventName;
    return record.EntryType;
}

// The list when it has two or more entries, else empty.
std::vector<std::string> sessionEvidenceTraceValues(const std::vector<std::string>& values) {
    return values.size() >= 2 ? values : std::vector<std::string>{};
}

void appendMarkdownSessionToolRecordList(std::string& b, std::string_view label,
                                         const std::vector<sessionToolRecord>& records) {
    appendMarkdownRenderedList(b, label, records, renderSessionToolRecord);
}

// "### Evidence", the evidence bullets and an empty line.
void renderSessionEvidenceMarkdown(std::string& b, const sessionLogRecord& record) {
    b.append("### Evidence\n");
    if (record.TurnEvidence) {
        const sessionTurnEvidence& ev = *record.TurnEvidence;
        appendMarkdownBullet(b, "User Request", markdownMultilineAwareValue(ev.UserRequest));
        appendMarkdownBullet(b, "Robot Logic", markdownMultilineAwareValue(joinedRobotLogic(ev.RobotLogic)));
        appendMarkdownStringList(b, "Robot Logic Trace", sessionEvidenceTraceValues(ev.RobotLogicTrace));
        appendMarkdownBullet(b, "Assistant Visible Output", markdownMultilineAwareValue(ev.AssistantVisibleOutput));
        appendMarkdownStringList(b, "Assistant Visible Output History",
                                 sessionEvidenceTraceValues(ev.AssistantVisibleOutputHistory));
        appendMarkdownSessionToolRecordList(b, "Tool Records", ev.ToolRecords);
        appendMarkdownSessionToolRecordList(b, "Tool Activity Timeline",
                                            sessionEvidenceToolTimeline(ev.ToolActivityTimeline, ev.ToolRecords));
        appendMarkdownSessionToolRecordList(b, "Failed Or Incomplete Tools",
                                            failedOrIncompleteSessionToolRecords(ev.ToolRecords));
        appendMarkdownStringList(b, "Durable Writes Or Changed Files", ev.DurableWritesOrChangedFiles);
        appendMarkdownStringList(b, "Useful References", ev.UsefulReferences);
        appendMarkdownRenderedList(b, "Subagent Activity", ev.SubagentActivity, renderSessionSubagentActivity);
        appendMarkdownStringList(b, "Loop Warnings", ev.LoopWarnings);
        appendMarkdownStringList(b, "Evidence Gaps", ev.EvidenceGaps);
        appendMarkdownBullet(b, "Transcript Status", markdownInline(ev.TranscriptStatus));
        appendMarkdownBullet(b, "No Read Reason", markdownMultilineAwareValue(ev.TranscriptNoReadReason));
        appendMarkdownBullet(b, "Last Rendered Event ID", markdownInline(ev.LastTranscriptEventID));
        appendMarkdownBullet(b, "Model", markdownInline(ev.Model));
    }
    b.push_back('\n');
}

}  // namespace

std::int64_t effectivePurgeTail(std::int64_t purgeTail) {
    return effectiveSettingValue(purgeTail, kPurgeTailSetting);
}

Status appendSessionLogRecordMarkdown(std::string_view logPath, const sessionLogRecord& record) {
    return appendMarkdownLogRecord(logPath, std::nullopt, renderSessionLogRecordMarkdown(record));
}

std::string renderSessionLogRecordMarkdown(const sessionLogRecord& record) {
    std::string heading = sessionEventTitle(record);
    if (record.StateSnapshot && !isBlank(record.StateSnapshot->CurrentRootTurnID)) {
        heading.append(" (").append(record.StateSnapshot->CurrentRootTurnID).append(")");
    }
    std::string b;
    b.append(kSessionEventHeading).append(" ").append(markdownLineSafeText(heading)).append("\n\n");
    renderSessionEvidenceMarkdown(b, record);
    return markdownTrimmedWithLineFeed(b);
}

std::vector<sessionToolRecord> sessionEvidenceToolTimeline(const std::vector<sessionToolRecord>& timeline,
                                                           const std::vector<sessionToolRecord>& records) {
    if (timeline.empty()) return {};
    if (records.size() < timeline.size()) return timeline;
    // A call repeated with the same input is worth showing in order.
    std::unordered_set<std::string> keys;
    keys.reserve(timeline.size());
    for (const sessionToolRecord& r : timeline) {
        std::string key = trimmed(r.Name);
        key.push_back('|');
        key.append(trimSpace(r.Input));
        if (!keys.insert(std::move(key)).second) return timeline;
    }
    return {};
}

std::string renderSessionToolRecord(const sessionToolRecord& record) {
    std::string out;
    appendJoinedPart(out, "", record.Name);
    appendJoinedPart(out, "status=", record.Status);
    appendJoinedPart(out, "input=", record.Input);
    appendJoinedPart(out, "result=", record.Result);
    return out;
}

std::string renderSessionSubagentActivity(const sessionSubagentActivity& activity) {
    std::string out;
    appendJoinedPart(out, "", activity.AgentType);
    appendJoinedPart(out, "id=", activity.AgentID);
    appendJoinedPart(out, "event=", activity.Event);
    return out;
}

std::vector<sessionToolRecord> failedOrIncompleteSessionToolRecords(const std::vector<sessionToolRecord>& records) {
    std::vector<sessionToolRecord> out;
    for (const sessionToolRecord& r : records) {
        std::string_view status = trimSpace(r.Status);
        if (status == "failure" || status == "incomplete") out.push_back(r);
    }
    return out;
}

std::string joinedRobotLogic(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        std::string_view t = trimSpace(v);
        if (t.empty()) continue;
        if (!out.empty()) out.append("\n\n");
        out.append(t);
    }
    return out;
}

std::size_t countSessionEventBlocks(std::string_view text) {
    return splitMarkdownBlockViews(text, kSessionEventHeading).size();
}

std::int64_t turnNumberFromSessionEventBlock(std::string_view block) {
    constexpr std::string_view kTurnOpen = "(turn-";
    std::string_view first = block.substr(0, block.find('\n'));
    std::size_t open = first.find(kTurnOpen);
    if (open == std::string_view::npos) return 0;
    std::string_view rest = first.substr(open + kTurnOpen.size());
    std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return 0;
    std::string_view number = rest.substr(0, close);
    // A sign is allowed, blanks are not.
    if (trimSpace(number).size() != number.size()) return 0;
    std::int64_t n = markdownIntValue(number);
    return n > 0 ? n : 0;
}

namespace {

// The blocks of the log that its cut-back keeps, in order, as views into
// the log; nothing when it keeps none. A log without any block is one
// block, the whole text.
std::vector<std::string_view> retainedSessionLogBlocks(std::string_view content, std::int64_t keep,
                                                       std::int64_t currentTurn) {
    if (isBlank(content)) return {};
    keep = effectivePurgeTail(keep);
    std::vector<std::string_view> blocks = splitMarkdownBlockViews(content, kSessionEventHeading);
    if (blocks.empty()) return {content};
    // Blocks of turns older than the last `keep` go; the oldest kept turn is
    // currentTurn - keep + 1, compared without computing it below 1 (the
    // turn comes from the state file and may be anything).
    if (currentTurn > keep) {
        const std::int64_t oldestKept = currentTurn - keep + 1;
        std::erase_if(blocks, [&](std::string_view block) {
            std::int64_t turn = turnNumberFromSessionEventBlock(block);
            return turn >= 1 && turn < oldestKept;
        });
    }
    const std::size_t limit = static_cast<std::size_t>(keep);
    if (blocks.size() > limit) blocks.erase(blocks.begin(), blocks.end() - static_cast<std::ptrdiff_t>(limit));
    return blocks;
}

}  // namespace

std::string retainedSessionLogTailMarkdown(std::string_view content, std::int64_t keep, std::int64_t currentTurn) {
    const std::vector<std::string_view> blocks = retainedSessionLogBlocks(content, keep, currentTurn);
    if (blocks.empty()) return {};
    std::string out;
    std::size_t size = 1;
    for (std::string_view block : blocks) size += block.size();
    out.reserve(size);
    for (std::string_view block : blocks) out.append(block);
    out.resize(withoutTrailingLineFeeds(out).size());
    out.push_back('\n');
    return out;
}

void retainSessionLogTail(std::string& log, std::int64_t keep, std::int64_t currentTurn) {
    const std::vector<std::string_view> blocks = retainedSessionLogBlocks(log, keep, currentTurn);
    // Each kept block moves towards the front, never past the start of a
    // block still to move.
    std::size_t size = 0;
    for (std::string_view block : blocks) {
        std::memmove(log.data() + size, block.data(), block.size());
        size += block.size();
    }
    log.resize(size);
    if (blocks.empty()) return;
    log.resize(withoutTrailingLineFeeds(log).size());
    log.push_back('\n');
}

Status appendSessionLogRecord(std::string_view root, std::string_view sessionID, const sessionLogRecord& record) {
    if (record.StateSnapshot) TW_TRY(persistState(root, *record.StateSnapshot));
    return appendSessionLogRecordMarkdown(sessionLogPathForTurn(root, sessionID), record);
}

Status purgeSessionLog(std::string_view logPath, std::int64_t purgeTail, std::int64_t promptIndex) {
    const std::string path = trimmed(logPath);
    TW_TRY_NOTE(fs::makeDirectories(fs::dirName(path), 0755), "prepare session log purge path");
    // Under the log's lock, so that no record appended meanwhile is lost
    // with the file the cut-back replaces.
    return fs::withFileLock(
        path, 0644,
        [&]() -> Status {
            auto text = fs::readFile(path, fs::kMaxSessionLogBytes);
            if (!text && fs::isNotExist(text.error())) return fail("purge session log: " + path + " does not exist");
            TW_TRY_NOTE(text, "read session log for purge");
            // The log may be most of the memory the event uses: its tail is
            // made where the log lies rather than beside it.
            retainSessionLogTail(*text, purgeTail, promptIndex);
            TW_TRY_NOTE(fs::replaceFileFollowingLinks(path, *text, 0644), "purge session log");
            return {};
        },
        false);
}

}  // namespace tarnwell
