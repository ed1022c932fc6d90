#!/usr/bin/env bash
# Builds the Windows programs and their tests with MinGW-w64 and runs them under Wine:
#   1. the Windows libraries (scripts/build-windows-deps.sh: unpacks the cached archive of the
#      current key, builds them only when there is none);
#   2. the `windows` preset (the programs, the window and the tests), built;
#   3. every Windows test program (build/windows/tests/windows-tests.txt) under wine64 in a
#      private prefix, each with gtest's XML report in a file (Wine may lose what goes through a
#      pipe) and a time limit; a summary of tests run and failed per program;
#   4. naru-port-probe.exe against naru-sim on COM3 (scripts/wine-port-probe.sh);
#   5. naructl.exe against naru-sim on a COM port (scripts/wine-naructl-check.sh), the installer
#      (scripts/package-windows.sh) and the installed window under Wine
#      (scripts/wine-window-check.sh).
# Each step has a time limit (a program that hangs under Wine fails its step); the time each
# step took is printed at the end.
#
# Usage: scripts/test-windows.sh
# Environment: NARU_WINDOWS_GUI=0 leaves the window and its installer out (a quicker run),
#              NARU_SIM (build/default/sim/naru-sim: the Linux simulated sensor, which the Linux
#              suites build), NARU_JOBS (parallel build jobs; the number of cores),
#              WINE_ENV_KEEP=1 keeps the Wine prefix and the test reports for a look.
# Exit: 0 all passed; 1 a test failed, a program did not finish in time or a step failed.
set -euo pipefail
cd "$(dirname "$0")/.."

gui=${NARU_WINDOWS_GUI:-1}
jobs=${NARU_JOBS:-$(nproc)}
export NARU_SIM=${NARU_SIM:-build/default/sim/naru-sim}
# The Linux simulated sensor that the Windows programs talk to (the Linux suites build it too).
if [ ! -x "$NARU_SIM" ]; then
  cmake --preset default >/dev/null && cmake --build --preset default --target naru-sim
fi
build=build/windows

step_names=()
step_seconds=()
step_start=0
begin_step() {
  echo "=== $1"
  step_names+=("$1")
  step_start=$(date +%s)
}
end_step() { step_seconds+=($(($(date +%s) - step_start))); }
print_times() {
  local i
  echo "=== times"
  for i in "${!step_seconds[@]}"; do printf '  %-44s %4d s\n' "${step_names[$i]}" "${step_seconds[$i]}"; done
}
trap print_times EXIT

status=0

begin_step "Windows libraries"
scripts/build-windows-deps.sh
prefix=${NARU_WINDOWS_PREFIX:-$PWD/build/windows-deps}
end_step

begin_step "configure and build (GUI: $gui)"
gui_flag=OFF
[ "$gui" = 1 ] && gui_flag=ON
cmake --preset windows -DNARU_WINDOWS_PREFIX="$prefix" -DNARU_BUILD_TESTS=ON -DNARU_BUILD_GUI=$gui_flag >/dev/null
# A package this machine has and a fresh one would lack (the CI step runs install-deps.sh --windows).
scripts/check-install-deps.sh --windows "$build"
cmake --build --preset windows -j "$jobs"
end_step

begin_step "core tests under Wine"
[ -x "$NARU_SIM" ] || echo "test-windows: $NARU_SIM is missing (build the default preset first);" \
  "the steps that talk to a sensor will fail" >&2
. scripts/wine-env.sh
wine_env_start
trap 'wine_env_cleanup; print_times' EXIT
# An absolute Linux path as Wine sees it (its drive Z: is /).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The Qt DLLs for programs that are run from the build folder.
export WINEPATH="$WINEPATH;$(windows_path "$(readlink -f "$prefix/bin")")"
reports=$WINE_ENV_WORK/reports
mkdir -p "$reports"
manifest=$build/tests/windows-tests.txt
[ -s "$manifest" ] || { echo "test-windows: no test programs listed in $manifest" >&2; exit 1; }
summary=()
while read -r exe limit; do
  name=$(basename "$exe" .exe)
  xml=$reports/$name.xml
  log=$reports/$name.log
  set +e
  (cd "$(dirname "$exe")" && timeout -k 10 "$limit" "$WINE" "$exe" --gtest_output="xml:$(windows_path "$xml")" \
    >"$log" 2>&1 </dev/null)
  code=$?
  set -e
  if ((code == 124 || code == 137)); then
    summary+=("$(printf '%-28s did not finish within %s s' "$name" "$limit")")
    status=1
    tail -n 20 "$log" >&2
    continue
  fi
  if [ ! -s "$xml" ]; then
    summary+=("$(printf '%-28s wrote no report (exit %d)' "$name" "$code")")
    status=1
    tail -n 40 "$log" >&2
    continue
  fi
  # The totals of the <testsuites> element; a test that fails is named in the log.
  tests=$(sed -n 's/^<testsuites [^>]*tests="\([0-9]*\)".*/\1/p' "$xml" | head -n 1)
  failures=$(sed -n 's/^<testsuites [^>]*failures="\([0-9]*\)".*/\1/p' "$xml" | head -n 1)
  errors=$(sed -n 's/^<testsuites [^>]*errors="\([0-9]*\)".*/\1/p' "$xml" | head -n 1)
  failed=$((${failures:-0} + ${errors:-0}))
  summary+=("$(printf '%-28s %4d run, %3d failed (exit %d)' "$name" "${tests:-0}" "$failed" "$code")")
  if ((failed > 0 || code != 0)); then
    status=1
    grep -E '^\[  FAILED  \]|Failure$|^[^ ].*:[0-9]+: ' "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
  fi
done <"$manifest"
echo "--- Windows test programs under Wine"
printf '  %s\n' "${summary[@]}"
end_step
# The later checks make prefixes of their own.
wine_env_cleanup
WINE_ENV_WORK=
trap print_times EXIT

# The serial path: naru-port-probe.exe finds naru-sim behind COM3.
begin_step "port probe against naru-sim"
timeout -k 10 300 scripts/wine-port-probe.sh $build/tests/windows/naru-port-probe.exe "$NARU_SIM" || status=1
end_step

# naructl.exe against naru-sim on a COM port.
begin_step "naructl.exe against naru-sim"
timeout -k 10 600 scripts/wine-naructl-check.sh $build/cli/naructl.exe || status=1
end_step

# The installer and the installed window.
if [ "$gui" = 1 ]; then
  begin_step "installer"
  if timeout -k 10 900 scripts/package-windows.sh; then
    end_step
    begin_step "installed window under Wine"
    installers=(build/package/*-setup.exe)
    timeout -k 10 600 scripts/wine-window-check.sh "${installers[@]}" || status=1
  else
    status=1
  fi
  end_step
else
  echo "test-windows: NARU_WINDOWS_GUI=0: the window, its installer and their check left out"
fi

((status == 0)) && echo "test-windows: all passed" || echo "test-windows: FAILED" >&2
exit $status
