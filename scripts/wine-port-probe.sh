#!/usr/bin/env bash
# Runs the Windows build's serial path under Wine against the simulated sensor: naru-sim publishes
# a sensor on a pseudo-terminal, a private Wine prefix maps it as COM3 (Wine's Ports key, so that it
# is also in the registry's SERIALCOMM map), and naru-port-probe.exe lists the ports and finds the
# sensor through Win32SerialDevice. The prefix and the simulated sensor are removed at the end.
#
# Usage: scripts/wine-port-probe.sh PROBE_EXE [NARU_SIM]
#   PROBE_EXE: naru-port-probe.exe (build/windows/tests/windows/ with the windows preset)
#   NARU_SIM:  the Linux naru-sim (build/default/sim/naru-sim)
# Exit: the probe's (0 sensor found).
set -euo pipefail
cd "$(dirname "$0")/.."

probe=$(readlink -f "${1:?usage: $0 PROBE_EXE [NARU_SIM]}")
sim=$(readlink -f "${2:-build/default/sim/naru-sim}")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || { echo "wine-port-probe: wine64 is missing (scripts/install-deps.sh --windows)" >&2; exit 2; }

work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# MinGW's runtime DLLs (libstdc++, libgcc, winpthread) for programs linked against them.
export WINEPATH="${WINEPATH:-/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib}"
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/ports"
mkfifo "$work/sim-input"
# naru-sim answers until its standard input closes or says quit; the FIFO stays open meanwhile.
"$sim" --port-dir "$work/ports" --port 3 <"$work/sim-input" >"$work/sim.log" 2>&1 &
sim_pid=$!
exec 3>"$work/sim-input"
for _ in $(seq 100); do [ -L "$work/ports/COM3" ] && break; sleep 0.1; done
pty=$(readlink -f "$work/ports/COM3")
[ -c "$pty" ] || { echo "wine-port-probe: naru-sim published no port" >&2; cat "$work/sim.log" >&2; exit 1; }

"$wine" wineboot -i >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM3 /d "$pty" /f >/dev/null 2>&1
# The port manager reads the Ports key when it starts.
/usr/lib/wine/wineserver -k
"$wine" wineboot -u >/dev/null 2>&1
status=0
"$wine" "$probe" 3 || status=$?
exec 3>&-
exit $status
