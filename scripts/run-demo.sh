#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated sensor on COM3 in a private port folder
# and opens the configurator window against it. The simulator stops when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target naru-sim naru-configurator naructl

port_dir=$(mktemp -d /tmp/naru-ports.XXXXXX)
export NARU_PORT_DIR="$port_dir"
build/default/sim/naru-sim --port-dir "$port_dir" --port 3 --baud 19200 --animate </dev/null &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$port_dir"' EXIT

for _ in $(seq 50); do [ -e "$port_dir/COM3" ] && break; sleep 0.1; done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
run-demo: no display. Either run this from a desktop session, or give it a virtual one:
  xvfb-run -a -s "-screen 0 1280x900x24" scripts/run-demo.sh
(the simulated sensor is meanwhile reachable with: NARU_PORT_DIR=<folder> build/default/cli/naructl info)
MSG
  exit 2
fi
build/default/app/naru-configurator
