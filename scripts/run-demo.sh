#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated sensor on COM3 in a private port folder
# and opens the configurator window against it. The simulator stops when the window closes.
#
# Usage: scripts/run-demo.sh [--virtual-display]
#   --virtual-display  run the window on a virtual X display of its own (Xvfb, which the install
#                      step brings), for machines without a desktop session; the script prints
#                      the display's name so that screenshots can be taken from it.
set -euo pipefail
cd "$(dirname "$0")/.."

virtual_display=0
case "${1:-}" in
  "") ;;
  --virtual-display) virtual_display=1 ;;
  -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "run-demo: unknown option '$1' (try --help)" >&2; exit 2 ;;
esac

# Without a display and without the option, say so before spending minutes on the build.
if ((!virtual_display)) && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] \
   && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
run-demo: no display. Either run this from a desktop session, or let it start a virtual one:
  scripts/run-demo.sh --virtual-display
MSG
  exit 2
fi

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target naru-sim naru-configurator naructl

port_dir=$(mktemp -d /tmp/naru-ports.XXXXXX)
export NARU_PORT_DIR="$port_dir"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$port_dir"
}
trap cleanup EXIT

build/default/sim/naru-sim --port-dir "$port_dir" --port 3 --baud 19200 --animate </dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$port_dir/COM3" ] && break; sleep 0.1; done

if ((virtual_display)); then
  # Xvfb picks a free display number itself and writes it to the descriptor we give it.
  exec {display_fd}< <(Xvfb -displayfd 1 -screen 0 1280x900x24 -nolisten tcp 2>/dev/null)
  pids+=($!)
  read -r -t 10 number <&"$display_fd" || { echo "run-demo: the virtual display did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  echo "run-demo: the window runs on the virtual display $DISPLAY" \
       "(screenshot: import -display $DISPLAY -window root shot.png)"
fi

echo "run-demo: simulated sensor on COM3 in $port_dir" \
     "(from another shell: NARU_PORT_DIR=$port_dir build/default/cli/naructl info)"
build/default/app/naru-configurator
