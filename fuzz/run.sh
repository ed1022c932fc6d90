#!/usr/bin/env bash
# Runs one fuzz target on JOBS cores (4 by default; the machine is shared) until it has made RUNS
# executions (10 million by default; 0: no limit) or SECONDS have passed, growing a corpus in
# build/fuzz/runs/TARGET from the committed seeds in fuzz/corpus/TARGET. Prints one line: target,
# executions, seconds, cores, crashes. Artefacts of a crash land beside the corpus; the run stops
# at the first crash.
# Build first: cmake --preset fuzz && cmake --build --preset fuzz
# Usage: fuzz/run.sh TARGET SECONDS [RUNS] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
seconds=$2
runs=${3:-10000000}
jobs=${4:-4}
binary=build/fuzz/fuzz/naru-fuzz-$target
work=build/fuzz/runs/$target
mkdir -p "$work/corpus" "$work/artifacts"

# Smaller allocation stacks and quarantine: about twice the executions, the same errors found.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:quarantine_size_mb=16}

# Inputs no longer than the longest meaningful one (a 1200-byte history answer, a full state
# text); the defaults elsewhere.
case $target in
  frame) options=(-max_len=1400) ;;
  history-text) options=(-max_len=1500) ;;
  cli-args | link-text) options=(-max_len=256) ;;
  sim-commands | fwpack-hex | hex-record | password-file | firmware-settings) options=(-max_len=1024) ;;
  *) options=() ;;
esac
if ((runs > 0)); then options+=(-runs="$runs"); fi

start=$(date +%s)
set +e
"$binary" -fork="$jobs" -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" "${options[@]}" \
  "$work/corpus" "fuzz/corpus/$target" >"$work/log" 2>&1
status=$?
set -e
elapsed=$(($(date +%s) - start))
executions=$(grep -oE '^#[0-9]+:' "$work/log" | tail -1 | tr -d '#:')
crashes=$(find "$work/artifacts" -type f | wc -l)
echo "$target executions=${executions:-0} seconds=$elapsed cores=$jobs crashes=$crashes exit=$status"
