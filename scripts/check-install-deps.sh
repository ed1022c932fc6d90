#!/usr/bin/env bash
# Does scripts/install-deps.sh bring every Debian package that a configured build used?
#
# A machine that has been used before passes a build even when the install step misses a
# package, and a fresh Debian 12 machine then fails at the first configure. This reads what CMake
# found in a configured build folder (package folders, libraries, programs, headers), asks dpkg
# which package owns each, and reports those that are neither on a fresh machine
# (scripts/fresh-machine-packages.txt) nor brought, directly or through their dependencies, by
# the install step's packages list. The compiler counts too (CMake keeps it outside the cache).
#
# Usage: scripts/check-install-deps.sh [--windows] BUILD_DIR...
#   --windows: the packages of `install-deps.sh --windows` (its windows_packages list) count as
#              brought too; for the Windows build, whose CI step installs them.
# Exit:  0 nothing missing, 1 packages missing (listed), 2 could not check.
set -uo pipefail
cd "$(dirname "$0")/.."

windows=0
[ "${1:-}" = --windows ] && { windows=1; shift; }
(($#)) || { echo "usage: $0 [--windows] BUILD_DIR..." >&2; exit 2; }

# The words of one of install-deps.sh's NAME=( ... ) lists, comments dropped.
list_words() {
  sed -n "/^[[:space:]]*$1=(/,/^[[:space:]]*)/p" scripts/install-deps.sh \
    | sed -e 's/#.*//' -e "s/$1=(//" -e 's/)//' | tr -s ' \t' '\n' | grep -E '^[a-z0-9][a-z0-9+.-]+$'
}
mapfile -t named < <(list_words packages)
((${#named[@]})) || { echo "check-install-deps: no packages=( ... ) list in scripts/install-deps.sh" >&2; exit 2; }
if ((windows)); then
  mapfile -t windows_named < <(list_words windows_packages)
  ((${#windows_named[@]})) || { echo "check-install-deps: no windows_packages=( ... ) list in scripts/install-deps.sh" >&2; exit 2; }
  named+=("${windows_named[@]}")
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Allowed: the fresh machine's packages, the named ones and everything they depend on.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "${named[@]}" 2>/dev/null | grep -v '^[[:space:]]' | sed 's/:.*//' \
  | tr -d '<>' >"$tmp/closure"
printf '%s\n' "${named[@]}" >>"$tmp/closure"
sort -u -o "$tmp/allowed" scripts/fresh-machine-packages.txt "$tmp/closure"

status=0
for build in "$@"; do
  cache="$build/CMakeCache.txt"
  [ -f "$cache" ] || { echo "check-install-deps: no CMakeCache.txt in '$build' (configure first)" >&2; exit 2; }
  missing=()
  # Absolute paths that CMake found outside the project and the temporary folders.
  while read -r path; do
    [ -e "$path" ] || continue
    target=$path
    # A folder such as .../cmake/Qt6OpenGL: ask for a file inside it, which one package owns.
    [ -d "$path" ] && target=$(find "$path" -maxdepth 1 -type f | head -n 1)
    [ -n "$target" ] || continue
    pkg=$(dpkg -S "$(readlink -f "$target")" 2>/dev/null | head -n 1 | sed 's/:.*//; s/,.*//')
    [ -n "$pkg" ] || pkg=$(dpkg -S "$target" 2>/dev/null | head -n 1 | sed 's/:.*//; s/,.*//')
    [ -n "$pkg" ] || continue
    grep -qxF "$pkg" "$tmp/allowed" || missing+=("$pkg (for $path)")
  done < <({ grep -E '^[A-Za-z0-9_+.-]+:(PATH|FILEPATH)=/' "$cache" | sed 's/^[^=]*=//'
             sed -n 's/^set(CMAKE_C\(XX\)\{0,1\}_COMPILER "\(\/[^"]*\)")$/\2/p' "$build"/CMakeFiles/*/CMake*Compiler.cmake 2>/dev/null
           } | grep -v -E '^/(tmp|work|home|root)/' | sort -u)
  if ((${#missing[@]})); then
    echo "check-install-deps: $build used packages that scripts/install-deps.sh does not install" \
         "and a fresh machine does not have (add each to its packages list):"
    printf '  %s\n' "${missing[@]}" | sort -u
    status=1
  else
    echo "check-install-deps: $build: every package it used is installed by the install step"
  fi
done
exit $status
