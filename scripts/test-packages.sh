#!/usr/bin/env bash
# Proves that the Debian packages work once installed, not just that they build: makes them
# (scripts/package.sh), installs them into this machine, runs the installed programs from /usr/bin
# against the installed naru-sim (naructl, and the window on a virtual display), then removes the
# packages again. Needs root or sudo. NARU_SCREENSHOT=FILE keeps a picture of the installed window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/package.sh

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
packages=(naru-configurator naructl naru-sim)
programs=(naru-configurator naructl naru-fwpack naru-sim)

fail() {
  echo "test-packages: FAILED: $*" >&2
  exit 1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Removing the packages afterwards must leave the machine as it was: refuse if they are there now.
for p in "${packages[@]}"; do
  installed "$p" && fail "$p is installed already; remove it first (apt-get remove ${packages[*]})"
done

work=$(mktemp -d /tmp/naru-packages.XXXXXX)
sim_pid= app_pid= xvfb_pid=
cleanup() {
  for pid in $app_pid $sim_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "=== removing the packages"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq "${packages[@]}" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "=== installing the packages"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq ./build/package/*.deb >/dev/null
for p in "${packages[@]}"; do installed "$p" || fail "$p did not install"; done

# The programs of this run see a private home and port folder, and nothing of the caller's.
mkdir -p "$work/home" "$work/ports" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run" NARU_PORT_DIR="$work/ports"
unset NARU_TRACE QT_QPA_PLATFORM

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

echo "=== installed programs"
version=$(dpkg-query -W -f='${Version}' naructl)
for program in "${programs[@]}"; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
  printed=$("/usr/bin/$program" --version)
  [ "$printed" = "$program $version" ] || fail "$program --version printed '$printed', the package is $version"
  echo "$printed"
done

echo "=== naructl's manual page and bash completion"
manual=$(man -w naructl) || fail "man finds no manual page for naructl"
[ "$manual" = /usr/share/man/man1/naructl.1.gz ] || fail "naructl's manual page is $manual"
man naructl 2>/dev/null | grep -q "configure NARU capacitive fuel level sensors" || fail "man naructl shows no NAME line"
completion=/usr/share/bash-completion/completions/naructl
offered=$(bash -c 'source "$0"; COMP_WORDS=(naructl sc); COMP_CWORD=1; _naructl; echo "${COMPREPLY[*]}"' "$completion")
[ "$offered" = scan ] || fail "the installed completion offers '$offered' for 'naructl sc'"
echo "$manual; completion: naructl sc -> $offered"

echo "=== naru-sim, naructl"
serial=00C0FFEE
/usr/bin/naru-sim --port-dir "$NARU_PORT_DIR" --port 3 --baud 19200 --serial "$serial" </dev/null >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for 100 test -e "$NARU_PORT_DIR/COM3" || fail "naru-sim did not publish COM3: $(cat "$work/sim.log")"

scan=$(/usr/bin/naructl scan)
echo "$scan"
grep -q "COM3 at 19200 bit/s" <<<"$scan" || fail "naructl scan did not find the simulated sensor"
info=$(/usr/bin/naructl info --json)
echo "$info"
grep -q "\"serialId\":\"$serial\"" <<<"$info" || fail "naructl info --json does not name serial $serial"

echo "=== naru-configurator on a virtual display"
# Xvfb picks a free display number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

trace="$work/trace.log"
NARU_TRACE="$trace" /usr/bin/naru-configurator >"$work/app.log" 2>&1 &
app_pid=$!

# The window's own trace says that its scan found the sensor on COM3 and that it then read the
# sensor (the identity first, then the working parameters every 2 s).
found_and_read() {
  grep -q "COM3 is available" "$trace" 2>/dev/null && grep -q "\] Sensor is available" "$trace" &&
    sed -n '/\] Sensor is available/,$p' "$trace" | grep -q "ReadData DONE"
}
if ! wait_for 300 found_and_read; then
  kill -0 "$app_pid" 2>/dev/null || echo "naru-configurator ended: $(cat "$work/app.log")" >&2
  fail "the installed window did not find the simulated sensor; trace: $(tail -n 20 "$trace" 2>/dev/null)"
fi
grep -E "COM3 is available|Sensor type|Sensor is available" "$trace" | head -n 3

# The window's class is what the desktop entry's StartupWMClass names, and it carries its icon.
window_line() { xwininfo -root -tree | grep '("naru-configurator" "naru-configurator")' | head -n1; }
wait_for 100 window_line >/dev/null || fail "no window of class naru-configurator: $(xwininfo -root -tree)"
window=$(window_line | awk '{print $1}')
window_line
# Every PNG size that the package put into the icon theme (xprop cuts long properties short by default).
themed=$(find /usr/share/icons/hicolor -path '*/apps/naru-configurator.png' | wc -l)
icons=$(xprop -len 100000000 -id "$window" _NET_WM_ICON | grep -c "Icon (" || true)
((themed > 0 && icons == themed)) || fail "the window carries its icon in $icons sizes, the theme has $themed"
echo "window $window carries its icon in the $icons sizes of the theme"

if [ -n "${NARU_SCREENSHOT:-}" ]; then
  import -window root "$NARU_SCREENSHOT"
  echo "screenshot: $NARU_SCREENSHOT"
fi
kill -0 "$app_pid" 2>/dev/null || fail "naru-configurator ended early: $(cat "$work/app.log")"
echo "test-packages: the installed packages work"
