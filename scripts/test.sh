#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the suite again
# under AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer, and the core
# without Qt.
# Usage: scripts/test.sh [default|core|asan|tsan ...]   (no argument: all four; core is the
# build without Qt, which must keep building and passing on its own)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The layout of the code first: it costs seconds and needs no build.
scripts/check-format.sh

presets=("$@")
((${#presets[@]})) || presets=(default core asan tsan)

export QT_QPA_PLATFORM=offscreen
# Tests never touch the machine's real serial ports: each makes its own NARU_PORT_DIR.
unset NARU_PORT_DIR NARU_TRACE

# A private keyring folder: a keyring left by an earlier run with another password would stay locked.
keyring_home=$(mktemp -d /tmp/naru-keyring.XXXXXX)
trap 'rm -rf "$keyring_home"' EXIT
mkdir -p "$keyring_home/data" "$keyring_home/run"
chmod 700 "$keyring_home/run"
export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"

status=0
for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  # A build that used a package the install step does not bring passes here and fails on a
  # fresh machine: refuse it now.
  if ! scripts/check-install-deps.sh "build/$preset"; then
    status=1
    continue
  fi
  cmake --build --preset "$preset"
  echo "=== ${preset}: tests"
  # The window's tests need a Secret Service: run the suite in a private D-Bus session with an
  # unlocked gnome-keyring.
  if ! dbus-run-session -- bash -c '
      echo -n naru-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
      ctest --preset "$0"' "$preset"; then
    status=1
  fi
done
exit $status
