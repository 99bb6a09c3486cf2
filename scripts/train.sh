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
# A file's text as the body of a JSON string. (sed, not awk's gsub: how
# gsub reads backslashes in the replacement differs between awks, and
# mawk's left every backslash of the sources single.)
quoted() {
  sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\t/\\t/g' "$1" | awk 'BEGIN { ORS = "" } { print $0 "\\n" }'
}
event SessionStart ',"source":"new"'
# Text beyond ASCII, as most real prompts and transcripts hold, so that
# the UTF-8 paths of the parser and the writer are trained too.
prompt='Read the sources and explain them — every file, naïvely if need be (日本語 too) ✓'
printf '{"type":"user.message","id":"u-1","data":{"content":"%s"}}\n' "$prompt" >> "$transcript"
event UserPromptSubmit ",\"prompt\":\"$prompt\""
printf '{"type":"assistant.turn_start","id":"t-1","data":{"turnId":"1"}}\n' >> "$transcript"
# Mostly file reads; every third call runs a command, and every fifth of
# those fails, with the start, usage and reasoning lines a real
# transcript holds around them.
n=0
for file in "$here"/src/*/*.cpp; do
  n=$((n + 1))
  [ "$n" -le 40 ] || break
  name="${file#$here/}"
  text="$(quoted "$file")"
  tool=read_file
  args="{\"filePath\":\"$name\"}"
  success=true
  if [ $((n % 3)) -eq 0 ]; then
    tool=run_in_terminal
    args="{\"command\":\"cat $name | head -n 400\",\"explanation\":\"Show $name.\"}"
    [ $((n % 5)) -ne 0 ] || success=false
  fi
  printf '{"type":"assistant.message","id":"a-%d","data":{"content":"Reading %s.","reasoningText":"The next file is %s.","toolRequests":[{"toolCallId":"c-%d","name":"%s","arguments":%s,"type":"function"}]}}\n' \
    "$n" "$name" "$name" "$n" "$tool" "$args" >> "$transcript"
  event PreToolUse ",\"tool_name\":\"$tool\",\"tool_use_id\":\"c-$n\",\"tool_input\":$args"
  printf '{"type":"tool.execution_start","id":"s-%d","data":{"toolCallId":"c-%d","toolName":"%s","arguments":%s}}\n' \
    "$n" "$n" "$tool" "$args" >> "$transcript"
  [ $((n % 4)) -ne 0 ] || printf '{"type":"assistant.usage","id":"u-%d","data":{"inputTokens":%d,"outputTokens":%d,"model":"gpt-5"}}\n' \
    "$n" $((n * 1000)) $((n * 40)) >> "$transcript"
  printf '{"type":"tool.execution_complete","id":"r-%d","data":{"toolCallId":"c-%d","success":%s,"result":{"content":"%s","detailedContent":"%s"}}}\n' \
    "$n" "$n" "$success" "$text" "$name" >> "$transcript"
  event PostToolUse ",\"tool_name\":\"$tool\",\"tool_use_id\":\"c-$n\",\"tool_input\":$args,\"tool_response\":\"$text\""
done
printf '{"type":"assistant.message","id":"a-end","data":{"content":"Done reading.","reasoningText":"All read."}}\n' >> "$transcript"
printf '{"type":"assistant.turn_end","id":"t-1-end","data":{"turnId":"1"}}\n' >> "$transcript"
event Stop ',"stop_hook_active":false'
