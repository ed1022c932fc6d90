# What the benchmark scripts that run simulated sensors share; sourced, not run.
# bench_folders NAME: a private port folder ($ports, also NARU_PORT_DIR) and work folder ($work),
# removed at exit together with every process whose pid the script added to $pids.
bin=build/default
pids=()
bench_folders() {
  ports=$(mktemp -d "/tmp/naru-$1.XXXXXX")
  work=$(mktemp -d "/tmp/naru-$1-work.XXXXXX")
  trap bench_cleanup EXIT
  export NARU_PORT_DIR=$ports
}
bench_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$ports" "$work"
}
now() { date +%s.%N; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }

# Starts paced simulated sensors on COM1..COM$1 at line speed $2 (serials 5E000001...) and waits
# until each port is there; their process ids go into pids for bench_cleanup.
start_paced_sensors() {
  local count=$1 speed=$2 n
  for n in $(seq "$count"); do
    "$bin/sim/naru-sim" --port-dir "$ports" --port "$n" --baud "$speed" --pace --no-animate \
      --serial "$(printf '5E%06X' "$n")" </dev/null >/dev/null 2>&1 &
    pids+=("$!")
  done
  for n in $(seq "$count"); do
    for _ in $(seq 200); do [ -e "$ports/COM$n" ] && break; sleep 0.01; done
    [ -e "$ports/COM$n" ] || { echo "naru-sim on COM$n did not start" >&2; exit 1; }
  done
}
