/*
 * Builds oversized logs for the benchmarks by rendering one record with the program's own
 * renderers and repeating it. auditLogText returns the text in memory, growing it a whole record
 * at a time. writeDebugLog and writeSessionLog instead write a header and then a block of about 1
 * MiB of records to the file, over and over, through writeRepeated. Because only whole records or
 * blocks are added, each result can exceed its byte target by up to one record or block.
 */
#include "log_fill.h"

#include <cstdio>

#include "model/state.h"
#include "logs/audit_writer.h"
#include "logs/debug_log.h"
#include "logs/session_log.h"
#include "shell/entry.h"
#include "store/root_turns.h"

namespace tarnwell::bench {

namespace {

// Writes `head`, then `block` until the file holds at least `bytes`.
bool writeRepeated(const std::string& path, const std::string& head, const std::string& block, std::uint64_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    // The count goes up by whole blocks, so the file ends between `bytes` and `bytes` plus one
    // block; when the head alone reaches `bytes`, no block is written.
    for (std::uint64_t written = head.size(); ok && written < bytes; written += block.size()) {
        ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
    }
    // fclose runs even after a failed write, so the handle is released either way, and the result
    // is false if either step failed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

std::string auditLogText(const std::string& sessionID, std::uint64_t targetBytes) {
    AuditRecord record;
    record.TS = "2026-03-01T10:00:00Z";
    record.EntryType = "audit_judgment";
    record.SessionID = sessionID;
    record.SessionLogPath = "/ws/.github/.veskari/" + sessionID + "-log.md";
    record.CloseoutStatus = "accepted";
    record.ExpectedRootTurnID = "turn-00001";
    record.ObservedRootTurnID = "turn-00001";
    record.ReviewedSessionLogSlice =
        ReviewedSessionLogSlice{"full-current-session-log", record.SessionLogPath, 1, 3, "e1", "e3"};
    record.Judgment = Judgment{};
    record.Judgment->SessionID = sessionID;
    record.Judgment->RootTurnID = "turn-00001";
    record.Judgment->Disposition = "record";
    record.Judgment->PlainLanguageReason = "The agent edited a file before reading it.";
    for (int i = 0; i < 100; ++i) {
        record.Judgment->RawPayload += "- Evidence line " + std::to_string(i) + ": the agent read and wrote files.\n";
    }
    record.Judgment->PotentialLessons = {{"Read a file before editing it.", "", ".github/copilot-instructions.md",
                                          "selected", std::nullopt}};
    // Only this first copy is rendered while the status is still "accepted".
    std::string text = renderAuditLogHeader(record) + "\n\n---\n\n" + renderAuditRecordMarkdown(record);
    // Changing the status before `later` is rendered makes every appended copy invalid, so a
    // search for the last accepted record has to pass all of them.
    record.CloseoutStatus = "invalid";
    const std::string later = "\n---\n\n" + renderAuditRecordMarkdown(record);
    while (text.size() < targetBytes) text += later;
    return text;
}

bool writeDebugLog(const std::string& path, const std::string& eventJson, std::uint64_t bytes) {
    auto parsed = decodeEvent(eventJson);
    // A failed decode returns false before any file is opened.
    if (!parsed) return false;
    HookResponse response;
    response.Continue = true;
    const DebugLogRecord record =
        buildDebugLogRecordWithTranscript(*parsed, nullptr, nullptr, response, nullptr, nullptr, {});
    const std::string body = renderDebugLogRecordMarkdown(record);
    std::string block;
    while (block.size() < (1u << 20)) block.append(kDebugLogRecordSeparator).append(body);
    std::string head = renderDebugLogHeader(record);
    // The file then reads: header, header separator, one body, then separator and body repeated.
    head.append(kDebugLogHeaderSeparator).append(body);
    return writeRepeated(path, head, block, bytes);
}

bool writeSessionLog(const std::string& path, const SessionTurnEvidence& evidence, std::uint64_t bytes) {
    SessionLogRecord record;
    record.EntryType = "turn_handoff";
    record.HookEventName = "Stop";
    record.TurnEvidence = evidence;
    record.RootTurnID = rootTurnIDForPromptIndex(1);
    const std::string head = renderSessionLogRecordMarkdown(record);
    std::string block;
    // Turn numbering starts at 2 because the head holds turn 1. The block is written again and
    // again, so its turn IDs recur once per block.
    for (std::int64_t turn = 2; block.size() < (1u << 20); ++turn) {
        record.RootTurnID = rootTurnIDForPromptIndex(turn);
        block.append(kSessionLogSeparator).append(renderSessionLogRecordMarkdown(record));
    }
    return writeRepeated(path, head, block, bytes);
}

}  // namespace tarnwell::bench
