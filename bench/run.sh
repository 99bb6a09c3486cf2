#!/bin/sh
# Runs the benchmarks against the binary of the given build folder. The
# generated transcripts (about 340 MiB) and audit logs live in a temporary
# folder that is removed afterwards.
set -eu
build="${1:-build-bench}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
status=0
"$build/bench/transcript_bench" "$build/tarnwell" "$work" || status=1
"$build/bench/audit_log_bench" "$build/tarnwell" "$work" || status=1
exit $status
