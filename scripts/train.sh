#!/bin/sh
# Writes the training profile of a profile-guided build (see CMakeLists.txt):
# replays the demo's recorded session through the instrumented program, then
# a long turn in which the agent reads this repository's sources one after
# the other (so that the turn's state grows to the size of a busy turn's,
# full of escaped code), each in a fresh workspace removed afterwards.
#
#   sh scripts/train.sh <instrumented tarnwell> <profile folder>
#
# The profile folder is the one the program was built to write to
# (TARNWELL_PROFILE_DIR); it is emptied first.
set -eu
bin="$1"
profile="$2"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-train-XXXXXX")"
trap 'rm -rf "$work"' EXIT INT TERM
# A profile left by an older build would be merged into this one.
rm -rf "$profile"
mkdir -p "$profile"

TMPDIR="$work" sh "$here/demo/run.sh" "$bin" > /dev/null

ws="$work/long-turn"
transcript="$ws/transcript.jsonl"
mkdir -p "$ws"
: > "$transcript"
session="train-session"
event() {
  printf '{"hook_event_name":"%s","session_id":"%s","cwd":"%s","transcript_path":"%s"%s}' \
    "$1" "$session" "$ws" "$transcript" "$2" | "$bin" > /dev/null 2>&1 || true
}
# A file's text as the body of a JSON string.
quoted() {
  awk 'BEGIN { ORS = "" } { gsub(/\\/, "\\\\"); gsub(/"/, "\\\""); gsub(/\t/, "\\t"); print $0 "\\n" }' "$1"
}
event SessionStart ',"source":"new"'
# Text beyond ASCII, as most real prompts and transcripts hold, so that
# the UTF-8 paths of the parser and the writer are trained too.
prompt='Read the sources and explain them — every file, naïvely if need be (日本語 too) ✓'
printf '{"type":"user.message","id":"u-1","data":{"content":"%s"}}\n' "$prompt" >> "$transcript"
event UserPromptSubmit ",\"prompt\":\"$prompt\""
n=0
for file in "$here"/src/*/*.cpp; do
  n=$((n + 1))
  [ "$n" -le 40 ] || break
  name="${file#$here/}"
  text="$(quoted "$file")"
  printf '{"type":"assistant.message","id":"a-%d","data":{"content":"Reading %s.","toolRequests":[{"toolCallId":"c-%d","name":"read_file","arguments":{"filePath":"%s"}}]}}\n' \
    "$n" "$name" "$n" "$name" >> "$transcript"
  event PreToolUse ",\"tool_name\":\"read_file\",\"tool_use_id\":\"c-$n\",\"tool_input\":{\"filePath\":\"$name\"}"
  printf '{"type":"tool.execution_complete","id":"r-%d","data":{"toolCallId":"c-%d","success":true,"result":{"content":"%s"}}}\n' \
    "$n" "$n" "$text" >> "$transcript"
  event PostToolUse ",\"tool_name\":\"read_file\",\"tool_use_id\":\"c-$n\",\"tool_input\":{\"filePath\":\"$name\"},\"tool_response\":\"$text\""
done
printf '{"type":"assistant.message","id":"a-end","data":{"content":"Done reading."}}\n' >> "$transcript"
event Stop ',"stop_hook_active":false'
