#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a set time each and prints
# how many inputs each one executed.
#
#   scripts/run-fuzzers.sh BUILD_DIR SECONDS
#
# The seeds of fuzz/corpus/NAME/ are read, never written; what a run learns
# goes to BUILD_DIR/fuzz-corpus/NAME/, and an input that breaks a target to
# BUILD_DIR/fuzz-artifacts/ (its path is printed). Exits non-zero when a
# target failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run-fuzzers.sh BUILD_DIR SECONDS}
mkdir -p "$build_dir/fuzz-artifacts" "$build_dir/fuzz-logs"

failed=()
summary=()
for source in fuzz/*_fuzzer.cpp; do
  target=$(basename "$source" .cpp)
  name=${target%_fuzzer}
  binary="$build_dir/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "missing $binary: build with -DVELMORA_FUZZ=ON first" >&2
    exit 1
  fi
  corpus="$build_dir/fuzz-corpus/$name"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$build_dir/fuzz-artifacts/$name-")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  log="$build_dir/fuzz-logs/$name.log"
  echo "fuzzing $name for $seconds s"
  if "$binary" "${options[@]}" "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    summary+=("$(printf '  %-16s %12s executions in %s s' "$name" "${executions:-?}" "$seconds")")
  else
    failed+=("$name")
    summary+=("$(printf '  %-16s FAILED, see %s' "$name" "$log")")
    tail -n 5 "$log"
  fi
done
echo "libFuzzer runs:"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
