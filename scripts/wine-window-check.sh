#!/usr/bin/env bash
# Checks the Windows installer under Wine: installs it silently into a private Wine prefix, starts
# the installed window on a virtual display against a simulated sensor on COM3, waits until the
# window shows the sensor's identity and a live reading, takes a screenshot and checks that it is
# not blank, then uninstalls silently and checks that the installed files are gone.
#
# Usage: scripts/wine-window-check.sh SETUP_EXE
#   SETUP_EXE: build/package/naru-configurator-VERSION-setup.exe (scripts/package-windows.sh)
# Environment:
#   NARU_SIM            the Linux naru-sim (default build/default/sim/naru-sim)
#   NARU_WINDOW_WAIT    seconds to wait for the sensor and a reading (default 120)
#   NARU_WINDOW_SHOT    where the screenshot is kept (default build/package/wine-window-check.png)
#   WINE_ENV_KEEP=1     keeps the Wine prefix and the trace after the run (their folder is printed)
# Needs wine64, Xvfb, xdotool, ImageMagick (import, convert).
# Exit: 0 when every step passed; 1 when a check failed; 2 on wrong use or a missing tool.
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# = 1 ] || { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
setup=$(readlink -f "$1")
[ -f "$setup" ] || { echo "wine-window-check: $1 does not exist" >&2; exit 2; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "wine-window-check: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
wait_limit=${NARU_WINDOW_WAIT:-120}
shot=${NARU_WINDOW_SHOT:-build/package/wine-window-check.png}
mkdir -p "$(dirname "$shot")"
shot=$(readlink -f "$shot")

started=$SECONDS
step() { printf 'wine-window-check: [%3ds] %s\n' $((SECONDS - started)) "$*"; }
fail() {
  printf 'wine-window-check: [%3ds] FAILED: %s\n' $((SECONDS - started)) "$*" >&2
  exit 1
}

. scripts/wine-env.sh
xvfb_pid=
window_pid=
check_cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wine_env_cleanup
}
wine_env_start
trap check_cleanup EXIT
# Only what the installer put in its folder may be loaded: no MinGW runtime or Qt from the build
# machine, no Qt settings from the caller's environment.
export WINEPATH=
unset QT_PLUGIN_PATH QT_QPA_PLATFORM QT_QPA_PLATFORM_PLUGIN_PATH
step "prefix ready ($WINEPREFIX)"

# The install, into a folder with a space in its name.
install_win='C:\Program Files\NARU Check'
install_dir="$WINEPREFIX/drive_c/Program Files/NARU Check"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/NARU Sensor Configurator"
# NSIS takes /D= unquoted and last on its command line, while Wine would quote an argument with a
# space: the command line goes through cmd as written ("start /wait" waits for the installer).
setup_win=$("$WINE" winepath -w "$setup" 2>/dev/null | tr -d '\r')
"$WINE" cmd /c "start /wait \"\" \"$setup_win\" /S /D=$install_win" >/dev/null 2>&1 ||
  fail "the installer ended with status $?"
for f in naru-configurator.exe naru-fwpack.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll fonts/LiberationSans-Regular.ttf; do
  [ -f "$install_dir/$f" ] || fail "the installer did not install $f"
done
[ -f "$start_menu/NARU Sensor Configurator.lnk" ] || fail "no Start menu entry for the window"
[ -f "$start_menu/Uninstall NARU Sensor Configurator.lnk" ] || fail "no Start menu entry for the uninstaller"
"$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\naru-configurator' /v UninstallString \
  >/dev/null 2>&1 || fail "the uninstaller is not registered"
installed_files=$(find "$install_dir" -type f | wc -l)
step "installed: $installed_files files, $(du -sh "$install_dir" | cut -f1) in $install_win"

# A display of our own: Xvfb picks a free number and tells it on a descriptor. It is set before
# the port manager's restart below, which starts Wine's desktop process: a desktop started without
# a display shows the window nowhere.
mkfifo "$WINE_ENV_WORK/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$WINE_ENV_WORK/display" >"$WINE_ENV_WORK/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
read -r -t 30 display <"$WINE_ENV_WORK/display" || true
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$WINE_ENV_WORK/xvfb.log")"
export DISPLAY=:$display
wine_env_sim_port 3
wine_env_apply_ports
step "naru-sim answers on COM3"


# The window, started as the Start menu entry starts it; its trace says what it shows.
trace=$WINE_ENV_WORK/trace.txt
: >"$trace"
NARU_TRACE="Z:${trace//\//\\}" "$WINE" "$install_dir/naru-configurator.exe" >"$WINE_ENV_WORK/window.log" 2>&1 &
window_pid=$!
step "window started on display :$display"

identity=
reading=
deadline=$((SECONDS + wait_limit))
while [ $SECONDS -lt $deadline ]; do
  identity=$(sed -n 's/.*Window shows the sensor: \(Serial ID: [0-9A-F]\{8\}, FW version: [0-9.]*\).*/\1/p' "$trace" | tail -1)
  # A reading is shown when its fields hold numbers (they are empty until the first one).
  reading=$(sed -n 's/.*Window shows a live reading: \([0-9][0-9.]*, [0-9][0-9.]*\)\r\{0,1\}$/\1/p' "$trace" | tail -1)
  [ -n "$identity" ] && [ -n "$reading" ] && break
  kill -0 "$window_pid" 2>/dev/null || fail "the window ended early: $(tail -5 "$WINE_ENV_WORK/window.log")"
  sleep 1
done
[ -n "$identity" ] || fail "no sensor shown within ${wait_limit}s; the trace ends: $(tail -3 "$trace")"
[ -n "$reading" ] || fail "no live reading shown within ${wait_limit}s; the trace ends: $(tail -3 "$trace")"
step "the window shows $identity and a live reading (OSC frequency, level output: $reading)"

# The window on the screen, and a screenshot of it that is not blank: a drawn window has text,
# frames, fields and the level bar, so dozens of colours with none covering nearly all of it; a
# blank, black or unpainted one has a few, or one that covers everything.
# Wine may map the window, or give it its title, a moment after the program traced what it shows.
window_id=
deadline=$((SECONDS + 30))
while [ -z "$window_id" ] && [ $SECONDS -lt $deadline ]; do
  window_id=$(xdotool search --onlyvisible --name 'configurator' 2>/dev/null | head -1 || true)
  [ -n "$window_id" ] || sleep 0.5
done
if [ -z "$window_id" ]; then
  titles=$( (xdotool search --name '.' 2>/dev/null || true) | while read -r id; do xdotool getwindowname "$id" || true; done | sort -u | tr '\n' '|')
  fail "no window titled '...configurator...' on the display within 30s (titles: $titles)"
fi
geometry=$(xdotool getwindowgeometry "$window_id" | sed -n 's/.*Geometry: //p')
import -window "$window_id" "$shot"
colours=$(convert "$shot" -format '%k' info:)
pixels=$(convert "$shot" -format '%[fx:w*h]' info:)
most=$(convert "$shot" -format %c histogram:info:- | awk '{n = $1 + 0; if (n > m) m = n} END {print m + 0}')
[ "$colours" -ge 16 ] || fail "the screenshot is blank or nearly so: $colours colours ($shot)"
[ $((most * 100)) -lt $((pixels * 90)) ] || fail "one colour covers $((most * 100 / pixels))% of the window ($shot)"
step "screenshot $shot: window $geometry, $colours colours, the commonest on $((most * 100 / pixels))% of it"

kill "$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true
window_pid=
"$WINE" taskkill /f /im naru-configurator.exe >/dev/null 2>&1 || true

# The uninstaller copies itself away and returns at once; its work ends when the folder is gone.
"$WINE" "$install_dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller ended with status $?"
deadline=$((SECONDS + 60))
while [ -e "$install_dir" ] && [ $SECONDS -lt $deadline ]; do sleep 0.5; done
if [ -e "$install_dir" ]; then
  fail "the uninstaller left $(find "$install_dir" | wc -l) entries in $install_win: $(find "$install_dir" -type f | head -5 | tr '\n' ' ')"
fi
[ ! -e "$start_menu" ] || fail "the uninstaller left the Start menu folder"
if "$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\naru-configurator' >/dev/null 2>&1; then
  fail "the uninstaller left its registry key"
fi
step "uninstalled: the folder, the Start menu entries and the registry key are gone"
step "passed"
