#!/usr/bin/env bash
# Builds the link benchmark and runs it; the figures come last in the output.
# Usage: bench/run.sh [extra Google Benchmark options, e.g. --benchmark_filter=Read]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${NARU_BENCH_BUILD_DIR:-$root/build/bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARU_BUILD_GUI=OFF -DNARU_BUILD_TESTS=OFF \
  -DNARU_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target naru-bench-link >/dev/null
exec "$build/bench/naru-bench-link" "$@"
