#!/usr/bin/env bash
# Builds and runs the firmware update measurement: one update through the simulated sensor paced
# at 115200 bit/s. Usage: bench/firmware_update.sh [image size in KiB, default 56]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${NARU_BENCH_BUILD_DIR:-$root/build/bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARU_BUILD_GUI=OFF -DNARU_BUILD_TESTS=OFF \
  -DNARU_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target naru-bench-firmware >/dev/null
exec "$build/bench/naru-bench-firmware" "$@"
