#!/bin/sh
# Runs the benchmarks against the given build folder: the small event next
# to the floor program and beside grown logs, the transcript benchmark (its
# generated transcripts, the largest 1 GiB, live one at a time in a
# temporary folder that is removed afterwards), the session-log benchmark,
# the debug-log benchmark (its 100 MiB log lives in the same folder), then
# the audit-log benchmark (its 20 MiB log too), and the closeout of a review
# answer with 100,000 potential lessons.
set -eu
build="${1:-build}"
release="${2:-}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
status=0
# The small event is timed by the release build too (the second argument),
# run for run beside the default build.
"$build/bench/small_event_bench" "$build/tarnwell" "$build/bench/floor_event" "$work" ${release:+"$release"} || status=1
echo
"$build/bench/transcript_bench" "$build/tarnwell" "$build/bench/floor_transcript" "$work" || status=1
echo
"$build/bench/session_log_bench" "$work" || status=1
echo
"$build/bench/debug_log_bench" "$build/tarnwell" "$work" || status=1
echo
"$build/bench/audit_log_bench" "$build/tarnwell" "$work" || status=1
echo
"$build/bench/closeout_bench" "$work" || status=1
exit $status
