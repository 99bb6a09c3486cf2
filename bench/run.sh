#!/bin/sh
# Runs the transcript benchmark against the binary of the given build folder.
# The generated transcripts (about 340 MiB) live in a temporary folder that
# is removed afterwards.
set -eu
build="${1:-build-bench}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
"$build/bench/transcript_bench" "$build/tarnwell" "$work"
