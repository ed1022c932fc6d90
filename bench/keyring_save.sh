#!/usr/bin/env bash
# Times "Save Config" > "To Sensor" when the keyring must first be created: a private D-Bus
# session whose gnome-keyring daemon starts without being unlocked and without any keyring.
#   bench/keyring_save.sh               no display: the keyring's prompt fails at once (a refusal)
#   bench/keyring_save.sh --prompt N    a virtual display: the keyring's prompt stays open, as for a
#                                       technician who reads it, and is dismissed after N seconds
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${NARU_BENCH_BUILD_DIR:-$root/build/default}"
cmake --build "$build" --target naru-bench-keyring-save >/dev/null
bench="$build/bench/naru-bench-keyring-save"

keyring_home=$(mktemp -d /tmp/naru-keyring-bench.XXXXXX)
trap 'rm -rf "$keyring_home"' EXIT
mkdir -p "$keyring_home/data" "$keyring_home/run"
chmod 700 "$keyring_home/run"
export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"

session='
  gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
  if [ -n "${1:-}" ]; then
    # Dismiss the keyring prompt after $1 s by ending the prompter this session started for it.
    (
      for _ in $(seq 200); do
        pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
              org.freedesktop.DBus.GetConnectionUnixProcessID string:org.gnome.keyring.SystemPrompter 2>/dev/null \
              | awk "{print \$2}") && [ -n "$pid" ] && break
        sleep 0.1
      done
      echo "  (keyring prompt open, prompter pid ${pid:-none}; dismissed in $1 s)"
      sleep "$1"
      [ -n "${pid:-}" ] && kill "$pid"
    ) &
  fi
  "$0" 40 2>/dev/null
'
if [ "${1:-}" = "--prompt" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- bash -c "$session" "$bench" "${2:-20}"
else
  unset DISPLAY WAYLAND_DISPLAY
  exec dbus-run-session -- bash -c "$session" "$bench"
fi
