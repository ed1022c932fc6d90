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
