#!/bin/sh
# Replays a small recorded agent session through the binary in a temporary
# workspace: prints each event's response and warnings, then the files left.
set -e
bin="${1:-build/tarnwell}"
here="$(cd "$(dirname "$0")" && pwd)"
ws="$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-demo-XXXXXX")"
mkdir -p "$ws/.copilot"
cp "$here/transcript.jsonl" "$ws/.copilot/transcript.jsonl"
echo "workspace: $ws"
n=0
while IFS= read -r line; do
  n=$((n + 1))
  event=$(printf '%s' "$line" | sed -e "s|@WORKSPACE@|$ws|g" -e "s|@TRANSCRIPT@|$ws/.copilot/transcript.jsonl|g")
  name=$(printf '%s' "$line" | sed -n 's/.*"hook_event_name":"\([^"]*\)".*/\1/p')
  echo ""
  echo "== event $n: $name"
  printf '%s' "$event" | "$bin" 2>"$ws/.stderr" || true
  echo ""
  if [ -s "$ws/.stderr" ]; then sed 's/^/   stderr: /' "$ws/.stderr"; fi
done < "$here/session.jsonl"
rm -f "$ws/.stderr"
echo ""
echo "== files left in $ws/.github"
find "$ws/.github" -type f | sort | while read -r f; do
  echo ""
  echo "--- ${f#$ws/} ($(wc -c < "$f") bytes)"
  cat "$f"
done
