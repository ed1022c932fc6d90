#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need. Installs only what is
# missing, so a second run costs a few seconds.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git clang clang-14 libclang-rt-14-dev clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev binutils
  # core libraries (the job log is a SQLite database)
  libcrypto++-dev libsqlite3-dev
  # the serial ports and their USB adapters (libudev), and the mocked adapters of the tests
  libudev-dev umockdev libumockdev-dev
  # naructl reads the password the window remembers from the Secret Service
  libsecret-1-dev
  # window program
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libgl1-mesa-dev qtkeychain-qt6-dev
  # the charts (its Qt 6 build, libQCustomPlotQt6, comes with the development package)
  libqcustomplot-dev
  # a display and a secret store for the window's tests and screenshots
  xvfb xauth dbus dbus-x11 gnome-keyring imagemagick fonts-dejavu-core
  # scripts/take-screenshots.sh drives the real window with the keyboard and mouse
  xdotool
  # the window font (metrics close to the dialog font the layout was drawn for; covers Vietnamese)
  fonts-liberation2
  # the installation report's tests read its PDF back (pdftotext, pdfinfo)
  poppler-utils
  # Debian packages: building them (dpkg-shlibdeps, file), checking them, the icon's PNG sizes
  dpkg-dev file lintian desktop-file-utils librsvg2-bin x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: all packages present"
fi
