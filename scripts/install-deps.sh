#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need. Installs only what is
# missing, so a second run costs a few seconds.
#
# --windows also installs what the Windows build needs (the MinGW-w64 cross compiler, Wine, NSIS
# and what scripts/build-windows-deps.sh uses): about two gigabytes that the Linux build does
# without.
set -euo pipefail

windows=0
for arg in "$@"; do
  case $arg in
    --windows) windows=1 ;;
    *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
  esac
done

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
  # the `windows` preset's cross toolchain (the linker, archiver and Windows import libraries such
  # as libbcrypt) and wine64, which runs what it builds; the rest of the Windows tools come with
  # --windows
  binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64
)

# The Windows build: its compilers, its source packages' tools (dpkg-source, Qt's and SQLite's
# host tools), the archive of its libraries, Wine to run it and NSIS to package it.
windows_packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  dpkg-dev zstd tcl wine wine64 nsis
)
((windows)) && packages+=("${windows_packages[@]}")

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
