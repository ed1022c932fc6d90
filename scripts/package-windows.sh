#!/usr/bin/env bash
# Builds the Windows installer: the window (naru-configurator.exe), naructl.exe when the build has
# it, naru-fwpack.exe, the Qt, QCustomPlot and QtKeychain DLLs, the Qt plugins, MinGW's runtime
# DLLs and the window's fonts, laid out as the installed folder and packed by NSIS with Start menu
# entries and an uninstaller.
#
# Qt 6.4 has no deployment tool for a cross build, so the files are listed here and checked: the
# imports of every program and DLL in the package are walked, and the script fails when one needs
# a DLL that is neither in the package nor a Windows system DLL (packaging/windows/system-dlls.txt).
#
# Usage: scripts/package-windows.sh [--no-build]
#   --no-build  package what build/windows holds (configured with NARU_BUILD_GUI=ON) as it is
# Environment: NARU_WINDOWS_PREFIX, the Windows libraries (default: the one build/windows was
#   configured with, else the preset's build/windows-deps).
# Writes build/package/naru-configurator-VERSION-setup.exe and, beside it, the list of the
# packaged files (naru-configurator-VERSION-files.txt). Exit 0 only when the installer was written.
set -euo pipefail
cd "$(dirname "$0")/.."

build_first=1
case "${1:-}" in
  --no-build) build_first=0 ;;
  "") ;;
  *) echo "usage: $0 [--no-build]" >&2; exit 2 ;;
esac

triplet=x86_64-w64-mingw32
build=build/windows
out=build/package
for tool in makensis "$triplet-objdump" "$triplet-strip" "$triplet-g++-posix"; do
  command -v "$tool" >/dev/null || { echo "package-windows: $tool is missing (scripts/install-deps.sh --windows)" >&2; exit 2; }
done

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

if [ "$build_first" = 1 ]; then
  # The preset names build/windows-deps; a build configured with another prefix keeps it.
  if [ -z "${NARU_WINDOWS_PREFIX:-}" ] && [ -f "$build/CMakeCache.txt" ]; then
    NARU_WINDOWS_PREFIX=$(cache_value NARU_WINDOWS_PREFIX)
  fi
  cmake --preset windows -DNARU_BUILD_GUI=ON ${NARU_WINDOWS_PREFIX:+-DNARU_WINDOWS_PREFIX="$NARU_WINDOWS_PREFIX"} >/dev/null
  nice -n 10 cmake --build --preset windows
fi
[ -f "$build/CMakeCache.txt" ] || { echo "package-windows: $build is not configured" >&2; exit 2; }
[ "$(cache_value NARU_BUILD_GUI)" = ON ] || { echo "package-windows: $build is configured without NARU_BUILD_GUI" >&2; exit 2; }
prefix=${NARU_WINDOWS_PREFIX:-$(cache_value NARU_WINDOWS_PREFIX)}
version=$(cache_value CMAKE_PROJECT_VERSION)
[ -n "$version" ] || { echo "package-windows: no project version in $build/CMakeCache.txt" >&2; exit 2; }

stage=$out/windows/naru-configurator-$version
setup=$out/naru-configurator-$version-setup.exe
# A failed run leaves no installer behind that could pass for this one.
rm -rf "$stage" "$setup"
mkdir -p "$stage"

# copy SOURCE [SUBFOLDER]: one file into the package; a missing one stops the script.
copy() {
  [ -f "$1" ] || { echo "package-windows: $1 is missing" >&2; exit 1; }
  mkdir -p "$stage/${2:-.}"
  cp "$1" "$stage/${2:-.}/"
}

# The programs. naructl.exe only when this build makes it.
copy "$build/app/naru-configurator.exe"
copy "$build/firmware/tools/naru-fwpack.exe"
if [ -f "$build/cli/naructl.exe" ]; then
  copy "$build/cli/naructl.exe"
else
  echo "package-windows: no naructl.exe in $build; packaged without it" >&2
fi

# The libraries they load. Crypto++ and SQLite are linked statically: no DLL of theirs.
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport libqcustomplot-qt6 libqt6keychain; do
  copy "$prefix/bin/$dll.dll"
done
# Qt's plugins, in folders beside the program (Qt looks there): the Windows platform and its
# native style. The window's icons are PNG, which Qt Gui reads itself: no image format plugin.
copy "$prefix/plugins/platforms/qwindows.dll" platforms
copy "$prefix/plugins/styles/qwindowsvistastyle.dll" styles
# MinGW's runtime, as the compiler finds it.
for dll in libstdc++-6 libgcc_s_seh-1 libwinpthread-1; do
  copy "$(readlink -f "$("$triplet-g++-posix" -print-file-name=$dll.dll)")"
done

# The fonts the window (Liberation Sans, Liberation Mono in the history) and its report (DejaVu
# Sans) draw with, which Windows does not have; the program loads them from fonts\ at start.
for font in /usr/share/fonts/truetype/liberation2/LiberationSans-{Regular,Bold}.ttf \
  /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf \
  /usr/share/fonts/truetype/dejavu/DejaVuSans{,-Bold}.ttf; do
  copy "$font" fonts
done
cp /usr/share/doc/fonts-liberation2/copyright "$stage/fonts/Liberation-copyright.txt"
cp /usr/share/doc/fonts-dejavu-core/copyright "$stage/fonts/DejaVu-copyright.txt"

# The licences of what the package carries besides our own programs: Debian's copyright files of
# the same sources (Qt, QCustomPlot, QtKeychain, Crypto++ and SQLite, which the programs link
# statically, MinGW's runtime), and the full texts those files refer to.
mkdir -p "$stage/licences"
for entry in Qt:libqt6core6 QCustomPlot:libqcustomplot2.1-qt6 QtKeychain:libqt6keychain1 \
  Crypto++:libcrypto++8 SQLite:libsqlite3-0 MinGW-GCC-runtime:gcc-mingw-w64-x86-64-posix \
  MinGW-w64-runtime:mingw-w64-x86-64-dev; do
  cp "/usr/share/doc/${entry#*:}/copyright" "$stage/licences/${entry%%:*}-copyright.txt"
done
for text in GPL-3 LGPL-3 LGPL-2.1 Apache-2.0; do
  cp "/usr/share/common-licenses/$text" "$stage/licences/$text.txt"
done

# No debugging symbols in the package (the build keeps its own copies).
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec "$triplet-strip" --strip-unneeded {} +

# The check: every import of every program and DLL is in the package's top folder (where Windows
# looks first, for plugins too, since the program loaded them) or a system DLL.
mapfile -t system_dlls < <(grep -v '^#' packaging/windows/system-dlls.txt | grep -v '^$' | tr 'A-Z' 'a-z')
declare -A provided=()
while IFS= read -r f; do provided[$(basename "$f" | tr 'A-Z' 'a-z')]=1; done < <(find "$stage" -maxdepth 1 -name '*.dll')
for name in "${system_dlls[@]}"; do provided[$name]=1; done
declare -A used=()
missing=0
while IFS= read -r binary; do
  while IFS= read -r import; do
    lower=$(tr 'A-Z' 'a-z' <<<"$import")
    used[$lower]=1
    case "$lower" in api-ms-win-*) continue ;; esac
    if [ -z "${provided[$lower]:-}" ]; then
      echo "package-windows: ${binary#"$stage"/} needs $import, which is neither packaged nor a system DLL" >&2
      missing=1
    fi
  done < <("$triplet-objdump" -p "$binary" | awk '/DLL Name:/ {print $3}')
done < <(find "$stage" \( -name '*.exe' -o -name '*.dll' \) | sort)
[ "$missing" = 0 ] || exit 1
# A packaged top-level DLL that nothing imports is dead weight (plugins are loaded by name instead).
while IFS= read -r f; do
  name=$(basename "$f" | tr 'A-Z' 'a-z')
  [ -n "${used[$name]:-}" ] || echo "package-windows: warning: $(basename "$f") is packaged but nothing imports it" >&2
done < <(find "$stage" -maxdepth 1 -name '*.dll')

# The list of the packaged files, and the NSIS lines that install and remove exactly those.
nsis=$out/windows/nsis
mkdir -p "$nsis"
listing=$out/naru-configurator-$version-files.txt
(cd "$stage" && find . -type f | sed 's|^\./||' | sort) >"$nsis/files"
(cd "$stage" && while IFS= read -r f; do printf '%10d  %s\n' "$(stat -c %s "$f")" "$f"; done <"$OLDPWD/$nsis/files") >"$listing"
stage_abs=$(readlink -f "$stage")
{
  last_dir=
  while IFS= read -r f; do
    dir=$(dirname "$f")
    if [ "$dir" != "$last_dir" ]; then
      if [ "$dir" = . ]; then echo 'SetOutPath "$INSTDIR"'; else echo "SetOutPath \"\$INSTDIR\\${dir//\//\\}\""; fi
      last_dir=$dir
    fi
    echo "File \"$stage_abs/$f\""
  done <"$nsis/files"
} >"$nsis/install-files.nsh"
{
  while IFS= read -r f; do echo "Delete \"\$INSTDIR\\${f//\//\\}\""; done <"$nsis/files"
  # The subfolders, deepest first; RMDir leaves a folder that still holds something.
  (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) | while IFS= read -r d; do
    echo "RMDir \"\$INSTDIR\\${d//\//\\}\""
  done
} >"$nsis/uninstall-files.nsh"

makensis -V2 -NOCD \
  -DVERSION="$version" -DSTAGE="$stage_abs" -DOUTFILE="$(readlink -f "$out")/$(basename "$setup")" \
  -DFILES="$(readlink -f "$nsis/install-files.nsh")" -DREMOVALS="$(readlink -f "$nsis/uninstall-files.nsh")" \
  packaging/windows/naru-configurator.nsi
echo "package-windows: $setup ($(du -h "$setup" | cut -f1); installed folder $(du -sh "$stage" | cut -f1), $(wc -l <"$nsis/files") files, listed in $listing)"
