#!/bin/sh
# Runs the libFuzzer targets built in BUILD (make fuzz-build) for SECONDS
# each, several at a time (JOBS, default: the number of cores).
#
#   sh scripts/fuzz.sh BUILD SECONDS [TARGET...]
#
# Each target starts from its seeds (fuzz/seeds/<target>) and the inputs kept
# in tests/fixtures/fuzz/<target>; what it finds new goes to
# BUILD/corpus/<target>, where later runs start from. An input that breaks a
# check is written to BUILD/crashes/<target>/: fix the fault and keep the
# input in tests/fixtures/fuzz/<target>/, which the normal tests replay.
set -u
build=${1:?usage: scripts/fuzz.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: scripts/fuzz.sh BUILD SECONDS [TARGET...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
targets=${*:-$(sed -n 's/^set(TARNWELL_FUZZ_TARGETS \(.*\))$/\1/p' "$root/fuzz/CMakeLists.txt")}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

run_target() {
  name=$1
  case $name in
    markdown_values|audit_answer) dict=markdown.dict ;;
    *) dict=json.dict ;;
  esac
  case $name in
    bounded_value|transcript_line) max_len=20000 ;;
    *) max_len=8192 ;;
  esac
  mkdir -p "$build/corpus/$name" "$build/crashes/$name"
  set -- "$build/corpus/$name" "$root/fuzz/seeds/$name"
  [ -d "$root/tests/fixtures/fuzz/$name" ] && set -- "$@" "$root/tests/fixtures/fuzz/$name"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -dict="$root/fuzz/$dict" -artifact_prefix="$build/crashes/$name/" -print_final_stats=1 "$@" \
    >"$build/fuzz-$name.log" 2>&1
}

report() {
  name=$1
  if [ "$2" -eq 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$name.log")
    echo "fuzz $name: ok, ${runs:-?} inputs in ${seconds}s"
  else
    echo "fuzz $name: FAILED (log: $build/fuzz-$name.log; the input is in $build/crashes/$name/)"
    grep -A1 -E 'check failed|ERROR: |runtime error|^SUMMARY' "$build/fuzz-$name.log" | head -20
  fi
}

status=0
passed=0
failed=0
set -- $targets
while [ $# -gt 0 ]; do
  batch=""
  n=0
  while [ $# -gt 0 ] && [ "$n" -lt "$jobs" ]; do
    run_target "$1" &
    batch="$batch $!:$1"
    n=$((n + 1))
    shift
  done
  for entry in $batch; do
    wait "${entry%%:*}"
    code=$?
    report "${entry#*:}" "$code"
    if [ "$code" -eq 0 ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      status=1
    fi
  done
done
echo "fuzz: $passed passed, $failed failed"
exit $status
