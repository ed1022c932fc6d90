#!/usr/bin/env bash
# Takes the README's screenshots of a working day from the real window: a calibration captured
# point by point on a non-linear tank (a horizontal cylinder) and thinned to the sensor's 30
# points, the trend chart of that session, and the first page of the installation report. The
# window runs on a virtual display against naru-sim, whose fuel this script pours step by step;
# xdotool presses the window's keys and buttons as a technician would.
#
# Usage: scripts/take-screenshots.sh [OUTPUT-FOLDER]   (default docs/screenshots; takes ~10 minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
mkdir -p "$out"

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target naru-sim naru-configurator

work=$(mktemp -d /tmp/naru-shots.XXXXXX)
pids=()
cleanup() {
  exec 3>&- 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A private home, so that the window starts as on a fresh machine and leaves nothing behind.
mkdir -p "$work/ports" "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run" NARU_PORT_DIR="$work/ports"

# The simulated sensor takes its pours on standard input, through a pipe that stays open.
mkfifo "$work/sim.in"
build/default/sim/naru-sim --port-dir "$work/ports" --port 3 --baud 19200 --no-animate \
  <"$work/sim.in" >"$work/sim.log" 2>&1 &
pids+=($!)
exec 3>"$work/sim.in"
sim() { echo "$*" >&3; }
for _ in $(seq 50); do [ -e "$work/ports/COM3" ] && break; sleep 0.1; done

exec {display_fd}< <(Xvfb -displayfd 1 -screen 0 1400x1000x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 10 number <&"$display_fd" || { echo "take-screenshots: no virtual display" >&2; exit 1; }
export DISPLAY=":$number"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

build/default/app/naru-configurator >"$work/window.log" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name "configurator" | head -1)
xdotool windowmove "$window" 0 0
sleep 3  # the window finds the sensor and shows its readings

shoot() {  # NAME: the window as it is now
  import -window "$window" "$out/$1.png"
  echo "take-screenshots: wrote $out/$1.png"
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
# Keys go to the window with the input focus; without a window manager nobody gives it back to
# the window after a dialog closes, so take it first.
press() { xdotool windowfocus --sync "$window"; xdotool key "$@"; }

# The fuel height, as a fraction of the tank's diameter, at which a horizontal cylinder holds
# `fraction` of its volume: the segment's area (t - sin t) / 2pi is inverted by bisection.
height_for() {
  awk -v v="$1" 'BEGIN { lo = 0; hi = 1; pi = atan2(0, -1)
    for (i = 0; i < 60; i++) { h = (lo + hi) / 2; t = 2 * atan2(sqrt(1 - (1 - 2*h)^2), 1 - 2*h)
      if ((t - sin(t)) / (2 * pi) < v) lo = h; else hi = h }
    printf "%.1f\n", (lo + hi) / 2 * 1000 }'
}

echo "take-screenshots: window on $DISPLAY; the capture follows"

# Where the window's controls are, in its own coordinates (the layout is fixed in dialog units
# and the install step brings the font it is drawn with).
calibration_tab=(385 102)
output_tab=(304 102)
step_field=(621 125)
trend_box=(746 432)
sensor_menu=(14 8)
load_config_item=(63 88)
from_sensor_item=(263 88)
report_item=(81 128)

# The settings first, as every job starts: Sensor > Load Config > From Sensor.
click "${sensor_menu[@]}"
xdotool mousemove --window "$window" "${load_config_item[@]}"
sleep 0.5
click "${from_sensor_item[@]}"
sleep 3
xdotool key Return  # "Load profile from device is done!"

# A 420 L horizontal cylinder, filled 12 L at a time: 36 points, six more than the sensor holds.
click "${calibration_tab[@]}"
xdotool mousemove --window "$window" "${step_field[@]}" click --repeat 3 1
xdotool type --delay 50 "12"
points=36
for ((k = 0; k < points; k++)); do
  sim "fuel $(height_for "$(awk -v k=$k -v n=$((points - 1)) 'BEGIN { print k / n }')") 1"
  press F9  # Capture: the point is taken once the new level is stable
  if ((k == 0)); then
    sleep 0.5
    xdotool key alt+y  # yes, the capture replaces the table loaded from the sensor
  fi
  # The pour, then five equal readings two seconds apart, with room to spare: F9 pressed while
  # the page still waits would cancel the point instead.
  sleep 16
  echo "take-screenshots: point $((k + 1)) of $points"
done
shoot calibration-capture

click "${output_tab[@]}"
click "${trend_box[@]}"
sleep 2
shoot trend-chart

click "${sensor_menu[@]}"
click "${report_item[@]}"
sleep 1
xdotool type --delay 20 "Horizontal tank 420 L, filled in 12 L steps; table thinned from 36 to 30 points."
xdotool key Tab Return  # "Choose file..."
sleep 1
xdotool type --delay 20 "$work/report.pdf"
xdotool key Return
for _ in $(seq 50); do [ -s "$work/report.pdf" ] && break; sleep 0.2; done
sleep 1
xdotool key Return  # the message that says where the report went
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/report.pdf" "$out/installation-report-page1"
echo "take-screenshots: wrote $out/installation-report-page1.png ($(pdfinfo "$work/report.pdf" | awk '/^Pages:/ { print $2 }') pages)"
