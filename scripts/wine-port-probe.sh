#!/usr/bin/env bash
# Runs the Windows build's serial path under Wine against the simulated sensor: naru-sim publishes
# a sensor on a pseudo-terminal, a private Wine prefix maps it as COM3, and naru-port-probe.exe
# lists the ports and finds the sensor through Win32SerialDevice. The prefix and the simulated
# sensor are removed at the end.
#
# Usage: scripts/wine-port-probe.sh PROBE_EXE [NARU_SIM]
#   PROBE_EXE: naru-port-probe.exe (build/windows/tests/windows/ with the windows preset)
#   NARU_SIM:  the Linux naru-sim (build/default/sim/naru-sim)
# Exit: the probe's (0 sensor found).
set -euo pipefail
cd "$(dirname "$0")/.."
probe=$(readlink -f "${1:?usage: $0 PROBE_EXE [NARU_SIM]}")
NARU_SIM=${2:-build/default/sim/naru-sim}
. scripts/wine-env.sh
wine_env_start
wine_env_sim_port 3
wine_env_apply_ports
"$WINE" "$probe" 3
