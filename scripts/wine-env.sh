# Sourced by the scripts that run the Windows build under Wine: a private Wine prefix for one run,
# simulated sensors mapped as COM ports, and the clean-up of both.
#
#   . scripts/wine-env.sh
#   wine_env_start                 # a fresh prefix under a temporary folder ($WINE_ENV_WORK)
#   wine_env_sim_port 3 [ARGS...]  # naru-sim behind COM3 (ARGS go to naru-sim)
#   wine_env_apply_ports           # Wine's port manager reads the mapped ports (after the last one)
#   "$WINE" program.exe ...
#   (the prefix, the simulated sensors and the wineserver go when the shell exits)
#
# NARU_SIM: the Linux naru-sim (default build/default/sim/naru-sim).
# WINE_ENV_KEEP=1 keeps the work folder (its path is printed) for a look after a failure.

WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
NARU_SIM=${NARU_SIM:-build/default/sim/naru-sim}
WINE_ENV_WORK=
WINE_ENV_SIM_PIDS=()

wine_env_cleanup() {
  local pid
  for pid in "${WINE_ENV_SIM_PIDS[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  WINE_ENV_SIM_PIDS=()
  if [ -n "$WINE_ENV_WORK" ]; then
    WINEPREFIX=$WINE_ENV_WORK/wine "$WINESERVER" -k 2>/dev/null || true
    if [ "${WINE_ENV_KEEP:-0}" = 1 ]; then
      echo "wine-env: kept $WINE_ENV_WORK" >&2
    else
      rm -rf "$WINE_ENV_WORK"
    fi
  fi
}

# A new prefix with the fonts a Qt window needs: a fresh prefix has no Tahoma or MS Shell Dlg and
# its GUI font falls back to a symbol font, so those names are replaced by Liberation Sans, which
# Wine finds through fontconfig.
wine_env_start() {
  [ -x "$WINE" ] || { echo "wine-env: wine64 is missing (scripts/install-deps.sh --windows)" >&2; return 2; }
  WINE_ENV_WORK=$(mktemp -d "${TMPDIR:-/tmp}/naru-wine.XXXXXX")
  trap wine_env_cleanup EXIT
  export WINEPREFIX=$WINE_ENV_WORK/wine WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  # MinGW's runtime DLLs (libstdc++, libgcc, winpthread) for programs linked against them.
  export WINEPATH="${WINEPATH:-/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib}"
  mkdir -p "$WINE_ENV_WORK/ports"
  "$WINE" wineboot -i >/dev/null 2>&1
  local name
  for name in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI" "Microsoft Sans Serif"; do
    "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /d "Liberation Sans" /f >/dev/null 2>&1
  done
}

# naru-sim publishing a sensor as COM$1 on a pseudo-terminal, which Wine's Ports key maps as COM$1
# (so that it is also in the registry's SERIALCOMM map). It answers until the shell exits.
wine_env_sim_port() {
  local n=$1
  shift
  local sim
  sim=$(readlink -f "$NARU_SIM")
  mkfifo "$WINE_ENV_WORK/sim$n-input"
  # naru-sim answers until its standard input closes; the FIFO stays open meanwhile.
  "$sim" --port-dir "$WINE_ENV_WORK/ports" --port "$n" "$@" <"$WINE_ENV_WORK/sim$n-input" \
    >"$WINE_ENV_WORK/sim$n.log" 2>&1 &
  WINE_ENV_SIM_PIDS+=($!)
  exec {fd}>"$WINE_ENV_WORK/sim$n-input"
  local _
  for _ in $(seq 100); do [ -L "$WINE_ENV_WORK/ports/COM$n" ] && break; sleep 0.1; done
  local pty
  pty=$(readlink -f "$WINE_ENV_WORK/ports/COM$n")
  if [ ! -c "$pty" ]; then
    echo "wine-env: naru-sim published no COM$n" >&2
    cat "$WINE_ENV_WORK/sim$n.log" >&2
    return 1
  fi
  "$WINE" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /d "$pty" /f >/dev/null 2>&1
}

# Wine's port manager reads the Ports key when it starts: restart it once the ports are mapped.
wine_env_apply_ports() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINE" wineboot -u >/dev/null 2>&1
}
