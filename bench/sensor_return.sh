#!/usr/bin/env bash
# Time from a lost sensor's return to live readings, for naructl live and for the window.
# The simulated sensor is stopped (its port vanishes, as an unplugged adapter), the program
# reports the loss, then the sensor is started again on another port and the time until the
# first fresh reading is taken. Prints one line per program and run.
# Usage: bench/sensor_return.sh [RUNS]   (builds the default preset first)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
cmake --build --preset default --target naru-sim naructl naru-configurator >/dev/null
source bench/common.sh
bench_folders return

start_sim() {  # port speed
  "$bin/sim/naru-sim" --port-dir "$ports" --port "$1" --baud "$2" </dev/null >/dev/null 2>&1 &
  sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 100); do [ -e "$ports/COM$1" ] && return; sleep 0.01; done
  echo "naru-sim did not start" >&2; exit 1
}
stop_sim() { kill -INT "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; }
wait_for() {  # file pattern count timeout_s
  local deadline=$(( $(date +%s) + $4 ))
  local n
  while n=$(grep -c -- "$2" "$1" 2>/dev/null) || true; (( ${n:-0} < $3 )); do
    (( $(date +%s) < deadline )) || { echo "timed out waiting for '$2' in $1" >&2; exit 1; }
    sleep 0.005
  done
}

for run in $(seq "$runs"); do
  # naructl live at the window's 2-second period.
  start_sim 3 19200
  "$bin/cli/naructl" live --json --interval-ms 2000 >"$work/out" 2>"$work/err" &
  live_pid=$!
  pids+=("$live_pid")
  wait_for "$work/out" level 1 20
  stop_sim
  wait_for "$work/err" "lost the sensor" 1 30
  before=$(grep -c level "$work/out")
  t0=$(now)
  start_sim 7 9600
  wait_for "$work/out" level $((before + 1)) 30
  t1=$(now)
  echo "naructl live, run $run: return on COM7 at 9600 -> live reading in $(ms "$t0" "$t1") ms"
  kill -INT "$live_pid"; wait "$live_pid" 2>/dev/null || true
  stop_sim
  rm -f "$work/out" "$work/err"

  # The window, offscreen, judged by its trace.
  start_sim 3 19200
  NARU_TRACE="$work/trace" QT_QPA_PLATFORM=offscreen "$bin/app/naru-configurator" >/dev/null 2>&1 &
  window_pid=$!
  pids+=("$window_pid")
  wait_for "$work/trace" "ReadData DONE fmt = 0x23" 1 20
  stop_sim
  wait_for "$work/trace" "does not answer: searching again" 1 30
  refreshes=$(grep -c "ReadData DONE fmt = 0x23" "$work/trace")
  t0=$(now)
  start_sim 7 9600
  wait_for "$work/trace" "ReadData DONE fmt = 0x23" $((refreshes + 1)) 30
  t1=$(now)
  echo "window, run $run: return on COM7 at 9600 -> live reading in $(ms "$t0" "$t1") ms"
  kill "$window_pid"; wait "$window_pid" 2>/dev/null || true
  stop_sim
  rm -f "$work/trace"
done
