#!/bin/sh
# Replays a small recorded agent session through the binary in a temporary
# workspace: the transcript grows as the session goes on, each event goes to
# the program on stdin; prints each response and warning, then the files left,
# the review request, the audit log and the session log.
set -e
bin="${1:-build/tarnwell}"
here="$(cd "$(dirname "$0")" && pwd)"
ws="$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-demo-XXXXXX")"
transcript="$ws/.copilot/transcript.jsonl"
mkdir -p "$ws/.copilot"
: > "$transcript"
echo "workspace: $ws"
n=0
while IFS= read -r line; do
  case "$line" in
    transcript\ *)
      printf '%s\n' "${line#transcript }" >> "$transcript"
      ;;
    event\ *)
      n=$((n + 1))
      event=$(printf '%s' "${line#event }" | sed -e "s|@WORKSPACE@|$ws|g" -e "s|@TRANSCRIPT@|$transcript|g")
      name=$(printf '%s' "$event" | sed -n 's/.*"hook_event_name":"\([^"]*\)".*/\1/p')
      echo ""
      echo "== event $n: $name"
      printf '%s' "$event" | "$bin" 2>"$ws/.stderr" >"$ws/.stdout" || true
      cat "$ws/.stdout"
      echo ""
      if [ -s "$ws/.stderr" ]; then sed 's/^/   stderr: /' "$ws/.stderr"; fi
      ;;
  esac
done < "$here/session.txt"
rm -f "$ws/.stderr" "$ws/.stdout"
echo ""
echo "== files left in $ws/.github"
find "$ws/.github" -type f | sort | while read -r f; do
  echo "   ${f#$ws/} ($(wc -c < "$f") bytes)"
done
for f in "$ws"/.github/.veskari/*-review-request.json "$ws"/.github/.veskari/*-audit.md \
         "$ws"/.github/.veskari/*-log.md; do
  [ -f "$f" ] || continue
  echo ""
  if [ -s "$f" ]; then
    echo "--- ${f#$ws/}"
    cat "$f"
  else
    echo "--- ${f#$ws/} (empty)"
  fi
done
