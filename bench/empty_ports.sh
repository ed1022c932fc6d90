#!/usr/bin/env bash
# A batch over COM1-COM12 where COM1-COM8 hold simulated sensors and four ports hold none: COM9
# and COM10 name devices that do not exist, COM11 and COM12 are pseudo-terminals that open but
# never answer. Prints the wall time of each run and its summary line; the empty ports should cost
# no more than the slowest sensor's work and one search of a silent line.
# Usage: bench/empty_ports.sh [RUNS] [COMMAND ARGS...]   (builds the default preset first)
#   COMMAND defaults to: info
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
cmake --build --preset default --target naru-sim naructl >/dev/null
source bench/common.sh
sensors=8
baud=${NARU_BENCH_BAUD:-19200}
bench_folders empty

command=("$@")
[ ${#command[@]} -gt 0 ] || command=(info)

start_paced_sensors "$sensors" "$baud"
ln -s /dev/naru-bench-missing-9 "$ports/COM9"
ln -s /dev/naru-bench-missing-10 "$ports/COM10"
# Two lines that open but stay silent: a pseudo-terminal whose other end nobody reads or writes.
python3 -c '
import os, pty, sys, signal
ends = [pty.openpty() for _ in range(2)]
for n, (master, slave) in zip((11, 12), ends):
    os.symlink(os.ttyname(slave), os.path.join(sys.argv[1], "COM%d" % n))
signal.pause()' "$ports" </dev/null >/dev/null 2>&1 &
pids+=("$!")
for n in $(seq "$sensors") 11 12; do
  for _ in $(seq 200); do [ -e "$ports/COM$n" ] && break; sleep 0.01; done
  [ -e "$ports/COM$n" ] || { echo "COM$n did not appear" >&2; exit 1; }
done

echo "command: naructl ${command[*]} --ports COM1-COM12   ($sensors sensors at $baud bit/s, paced; 4 empty ports)"
for run in $(seq "$runs"); do
  t0=$(now)
  "$bin/cli/naructl" "${command[@]}" --json --ports "COM1-COM$sensors" >"$work/out" 2>"$work/err" || true
  t1=$(now)
  echo "run $run: the $sensors sensors alone (--ports COM1-COM$sensors): $(ms "$t0" "$t1") ms"
  t0=$(now)
  rc=0
  "$bin/cli/naructl" "${command[@]}" --json --ports COM1-COM12 >"$work/out" 2>"$work/err" || rc=$?
  t1=$(now)
  echo "run $run: $(ms "$t0" "$t1") ms, exit $rc, summary $(tail -n 1 "$work/out")"
  grep -h -E '"COM(9|10|11|12)"' "$work/out" | sed "s/^/run $run:   /"
done
