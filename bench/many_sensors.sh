#!/usr/bin/env bash
# One naructl command on 8 simulated sensors at once (--ports COM1-COM8) against the same command
# on each sensor alone. The sensors pace their bytes at the line speed, as real ones do. Prints the
# wall time of each single run, the slowest, their sum, the run on all 8 and its ratio to the
# slowest single one (the aim: at most 1.3).
# Usage: bench/many_sensors.sh [RUNS] [COMMAND ARGS...]   (builds the default preset first)
#   COMMAND defaults to: read-config WORK/{port}.kcfg. The text WORK in an argument stands for a
#   temporary folder of the script's, e.g.: bench/many_sensors.sh 3 write-config /path/profile.kcfg
#   (WORK/profile.kcfg: the first sensor's own settings, read before the timing)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
cmake --build --preset default --target naru-sim naructl >/dev/null
source bench/common.sh
sensors=8
baud=${NARU_BENCH_BAUD:-19200}
bench_folders many

command=("$@")
[ ${#command[@]} -gt 0 ] || command=(read-config "WORK/{port}.kcfg")
command=("${command[@]//WORK/$work}")

start_paced_sensors "$sensors" "$baud"

# WORK/profile.kcfg stands for the settings of the first sensor, read once before the timing
# (e.g. NARU_PASSWORD=00000000 bench/many_sensors.sh 3 write-config WORK/profile.kcfg).
if [[ " ${command[*]} " == *" $work/profile.kcfg "* ]]; then
  "$bin/cli/naructl" read-config "$work/profile.kcfg" >/dev/null
fi

timed() {  # prints the wall time in ms of naructl with the arguments; fails when it fails
  local t0 t1
  t0=$(now)
  "$bin/cli/naructl" "${command[@]}" "$@" >"$work/out" 2>"$work/err" || {
    echo "naructl ${command[*]} $* failed:" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
  t1=$(now)
  ms "$t0" "$t1"
}

echo "command: naructl ${command[*]}   ($sensors sensors at $baud bit/s, paced; $runs runs)"
for run in $(seq "$runs"); do
  slowest=0
  sum=0
  singles=""
  for n in $(seq "$sensors"); do
    t=$(timed --ports "COM$n")
    singles+=" COM$n=${t}"
    sum=$((sum + t))
    (( t > slowest )) && slowest=$t
  done
  all=$(timed --ports "COM1-COM$sensors")
  summary=$(tail -n 1 "$work/out")
  ratio=$(awk -v a="$all" -v s="$slowest" 'BEGIN { printf "%.2f", a / s }')
  echo "run $run: single ms:$singles"
  echo "run $run: slowest single $slowest ms, sum $sum ms, all $sensors at once $all ms, ratio to slowest $ratio"
  echo "run $run: summary $summary"
done
