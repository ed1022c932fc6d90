#!/usr/bin/env bash
# Builds the libraries of the Windows build from Debian's source packages, for x86_64-w64-mingw32:
# Qt (qtbase), QCustomPlot, Crypto++, SQLite, QtKeychain and GoogleTest, into one prefix
# (build/windows-deps, which the `windows` CMake preset uses).
#
# The prefix is packed as one .tar.zst whose name carries a key: a hash of this script, the
# toolchain file and the versions of the source packages. An archive of the same key, in
# ~/.cache/naru/ or in the shared/ folder beside the repository, is unpacked instead of building;
# a build writes its archive into ~/.cache/naru/.
#
# The sources come through apt with a private source list and private state folders, so the
# machine's apt configuration and package lists stay as they are. dpkg-source applies Debian's
# patches when it unpacks each package.
#
# Usage: scripts/build-windows-deps.sh [--force]   (--force: build even when an archive exists)
# Environment: NARU_WINDOWS_PREFIX (the prefix), NARU_CACHE_DIR (~/.cache/naru),
#              NARU_WINDOWS_WORK (sources and build folders; NARU_CACHE_DIR/windows-work),
#              NARU_JOBS (parallel jobs; the number of cores).
# Run it with `nice -n 10` on a shared machine; the Qt build takes most of the time.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

# All of it in one function, which bash reads whole before it runs: the script can be edited while
# a build runs.
main() {

force=0
[ "${1:-}" = --force ] && force=1
script=$repo/scripts/build-windows-deps.sh

triplet=x86_64-w64-mingw32
toolchain=$repo/cmake/windows-mingw64.cmake
prefix=${NARU_WINDOWS_PREFIX:-$repo/build/windows-deps}
cache=${NARU_CACHE_DIR:-$HOME/.cache/naru}
work=${NARU_WINDOWS_WORK:-$cache/windows-work}
jobs=${NARU_JOBS:-$(nproc)}
mkdir -p "$cache" "$work"

for tool in ${triplet}-g++-posix ${triplet}-gcc-posix ${triplet}-windres apt-get dpkg-source zstd cmake ninja \
  make tclsh; do
  command -v "$tool" >/dev/null || { echo "build-windows-deps: '$tool' is missing (scripts/install-deps.sh --windows)" >&2; exit 2; }
done
[ -x /usr/lib/qt6/libexec/moc ] || { echo "build-windows-deps: the host's Qt tools are missing (qt6-base-dev-tools)" >&2; exit 2; }

# --- A private apt: deb-src lines for the machine's own Debian mirror ------------------------------
apt_root=$work/apt
mkdir -p "$apt_root/state/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/etc/parts" \
  "$apt_root/etc/preferences.d"
mirror=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null \
  | tr ' ' '\n' | grep -v security | head -n 1 || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || { echo "build-windows-deps: no Debian mirror found in the machine's apt sources" >&2; exit 2; }
cat >"$apt_root/etc/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main
EOF
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_root/etc/sources.list"
  -o "Dir::Etc::SourceParts=$apt_root/etc/parts"
  -o "Dir::Etc::PreferencesParts=$apt_root/etc/preferences.d"
  -o "Dir::State=$apt_root/state"
  -o "Dir::Cache=$apt_root/cache"
  -o "APT::Sandbox::User=root"
  -o "Debug::NoLocking=1"
)
papt() { apt-get -q "${apt_opts[@]}" "$@"; }

echo "=== source lists ($mirror)"
papt update -qq >"$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log" >&2; exit 1; }

# The source packages, each from its suite. QtKeychain 0.13.2's source is gone from the archive;
# trixie's 0.15.0 is taken when bookworm's cannot be had.
sources=(qt6-base/bookworm qcustomplot/bookworm libcrypto++/bookworm sqlite3/bookworm googletest/bookworm
  qtkeychain/bookworm qtkeychain/trixie)
version_of() { # NAME SUITE -> the source version in that suite
  papt -qq source --print-uris "$1/$2" 2>/dev/null | awk '/\.dsc/ { print $2 }' | sed -n 's/^[^_]*_\(.*\)\.dsc$/\1/p' | head -n 1
}
versions=""
for s in "${sources[@]}"; do
  v=$(version_of "${s%/*}" "${s#*/}")
  [ -n "$v" ] || v=none
  versions+="${s}=$v"$'\n'
done
printf '%s' "$versions"
key=$( { cat "$script" "$toolchain"; printf '%s' "$versions"; } | sha256sum | cut -c1-16)
archive_name=naru-windows-deps-$key.tar.zst
# Sources and build folders are named by the source versions alone: a change to this script keeps
# what was built and builds on it.
sources_key=$(printf '%s' "$versions" | sha256sum | cut -c1-16)
echo "=== key $key"

# --- Reuse an archive of the same key --------------------------------------------------------------
if ((!force)); then
  if [ -f "$prefix/.naru-deps-key" ] && [ "$(cat "$prefix/.naru-deps-key")" = "$key" ]; then
    echo "build-windows-deps: $prefix already holds $key"
    exit 0
  fi
  for dir in "$cache" "$repo/../shared" /work/shared; do
    if [ -f "$dir/$archive_name" ]; then
      echo "build-windows-deps: unpacking $dir/$archive_name into $prefix"
      rm -rf "$prefix"
      mkdir -p "$prefix"
      tar -C "$prefix" -I zstd -xf "$dir/$archive_name"
      echo "$key" >"$prefix/.naru-deps-key"
      exit 0
    fi
  done
fi

# --- Fetch and unpack the sources ------------------------------------------------------------------
src=$work/src-$sources_key
build=$work/build-$sources_key
# Sources and build folders of these versions stay between runs, so that a run that stopped goes on
# where it stopped; those of other versions go.
find "$work" -mindepth 1 -maxdepth 1 \( -name 'src-*' -o -name 'build-*' \) ! -name "*-$sources_key" -exec rm -rf {} +
rm -rf "$prefix"
mkdir -p "$src" "$build" "$prefix"
times=$prefix/share/naru-deps/build-times.txt
mkdir -p "$(dirname "$times")"
printf '%s' "$versions" >"$prefix/share/naru-deps/source-versions.txt"

fetch() { # NAME SUITE -> unpacks into $src/NAME
  local name=$1 suite=$2 dir
  [ -d "$src/$name" ] && return 0
  dir=$(mktemp -d "$src/fetch.XXXX")
  (cd "$dir" && papt -qq source "$name/$suite" >"$dir.log" 2>&1) || { rm -rf "$dir" "$dir.log"; return 1; }
  mv "$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$src/$name"
  rm -rf "$dir" "$dir.log"
}
echo "=== fetching the sources"
for s in qt6-base/bookworm qcustomplot/bookworm libcrypto++/bookworm sqlite3/bookworm googletest/bookworm; do
  fetch "${s%/*}" "${s#*/}" || { echo "build-windows-deps: 'apt-get source $s' failed" >&2; exit 1; }
done
fetch_orig() { # NAME SUITE -> the upstream tarball alone, unpacked into $src/NAME
  # apt checks the tarball against the suite's Sources index before it keeps it.
  local name=$1 suite=$2 dir
  [ -d "$src/$name" ] && return 0
  dir=$(mktemp -d "$src/fetch.XXXX")
  (cd "$dir" && papt -qq source --download-only "$name/$suite" >"$dir.log" 2>&1) || true
  compgen -G "$dir/${name}_*.orig.tar.*" >/dev/null || { rm -rf "$dir" "$dir.log"; return 1; }
  mkdir -p "$src/$name"
  tar -C "$src/$name" --strip-components=1 -xf "$(compgen -G "$dir/${name}_*.orig.tar.*" | head -n 1)"
  rm -rf "$dir" "$dir.log"
}
# Bookworm's QtKeychain source is gone from the archive, and so are trixie's Debian files (its .dsc):
# then trixie's upstream tarball is built as it is, without Debian's patches.
if ! fetch qtkeychain bookworm; then
  echo "build-windows-deps: qtkeychain/bookworm cannot be fetched; taking trixie's"
  if ! fetch qtkeychain trixie; then
    echo "build-windows-deps: trixie's Debian files for qtkeychain are missing; taking its upstream tarball"
    fetch_orig qtkeychain trixie || { echo "build-windows-deps: 'apt-get source qtkeychain' failed" >&2; exit 1; }
  fi
fi

timed() { # NAME FUNCTION: runs it, logs into $build/NAME.log, records the seconds
  local name=$1 start end
  start=$(date +%s)
  echo "=== $name (log: $build/$name.log)"
  # Not in a condition: there bash would ignore `set -e` inside the function.
  set +e
  (
    set -e
    "$2"
  ) >"$build/$name.log" 2>&1
  local status=$?
  set -e
  if ((status != 0)); then
    tail -n 40 "$build/$name.log" >&2
    echo "build-windows-deps: $name failed (log: $build/$name.log)" >&2
    exit 1
  fi
  end=$(date +%s)
  echo "$name $((end - start)) s" | tee -a "$times"
}

cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DNARU_WINDOWS_PREFIX="$prefix"
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)

# --- SQLite: the amalgamation, made on the host from the full source tree ------------------------
build_sqlite() {
  local b=$build/sqlite3 v
  mkdir -p "$b/host"
  (cd "$b/host" && "$src/sqlite3/configure" --disable-tcl >/dev/null && make -j"$jobs" sqlite3.c)
  v=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$b/host/sqlite3.h")
  # The options Debian builds its library with that matter here; threads on (the job log is used from
  # several threads).
  ${triplet}-gcc-posix -O2 -DNDEBUG -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA \
    -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1 -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_UNLOCK_NOTIFY \
    -c "$b/host/sqlite3.c" -o "$b/sqlite3.o"
  ${triplet}-ar rcs "$b/libsqlite3.a" "$b/sqlite3.o"
  install -D -m 644 "$b/libsqlite3.a" "$prefix/lib/libsqlite3.a"
  install -D -m 644 "$b/host/sqlite3.h" "$prefix/include/sqlite3.h"
  install -D -m 644 "$src/sqlite3/src/sqlite3ext.h" "$prefix/include/sqlite3ext.h" 2>/dev/null ||
    install -D -m 644 "$b/host/sqlite3ext.h" "$prefix/include/sqlite3ext.h" 2>/dev/null || true
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine (static, x86_64-w64-mingw32)
Version: $v
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

# --- Crypto++: static library; its random pool asks Windows through BCrypt -----------------------
build_cryptopp() {
  local b=$build/cryptopp v
  rm -rf "$b"
  cp -a "$src/libcrypto++" "$b"
  v=$(sed -n 's/^#define CRYPTOPP_VERSION *\([0-9]*\)/\1/p' "$b/config_ver.h")
  make -C "$b" -f GNUmakefile-cross -j"$jobs" CXX=${triplet}-g++-posix AR=${triplet}-ar \
    RANLIB=${triplet}-ranlib CXXFLAGS="-O2 -DNDEBUG" static
  make -C "$b" -f GNUmakefile-cross CXX=${triplet}-g++-posix PREFIX="$prefix" install-lib
  # The headers under the name Debian gives them (crypto++/), as the program includes them.
  ln -sfn cryptopp "$prefix/include/crypto++"
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/libcrypto++.pc" <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: Crypto++
Description: Crypto++ class library (static, x86_64-w64-mingw32)
Version: ${v:0:1}.${v:1:1}.${v:2:1}
Libs: -L\${libdir} -lcryptopp -lbcrypt
Cflags: -I\${includedir}
EOF
}

# --- GoogleTest and GoogleMock -------------------------------------------------------------------
build_googletest() {
  cmake -S "$src/googletest" -B "$build/googletest" "${cmake_cross[@]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  cmake --build "$build/googletest" -j"$jobs"
  cmake --install "$build/googletest"
}

# --- Qt: qtbase, shared, with the host's tools; the parts the programs do not use left out --------
build_qtbase() {
  mkdir -p "$build/qtbase"
  cd "$build/qtbase"
  # Debian's source lacks the Wintab header that tablet events need on Windows.
  "$src/qt6-base/configure" -prefix "$prefix" -release -shared -qt-host-path /usr \
    -nomake examples -nomake tests -no-opengl -no-dbus -no-feature-tabletevent \
    -no-feature-sql -no-feature-network -no-feature-concurrent -no-feature-xml \
    -no-feature-testlib_selfcover -no-icu -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz \
    -qt-pcre -no-feature-vulkan \
    -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DNARU_WINDOWS_PREFIX="$prefix" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  cmake --build . -j"$jobs"
  cmake --install .
}

# --- QCustomPlot for Qt 6: one library, built with CMake against the Qt above ---------------------
build_qcustomplot() {
  local b=$build/qcustomplot v
  mkdir -p "$b/src"
  v=$(sed -n 's/.*Version: *\([0-9.]*\).*/\1/p' "$src/qcustomplot/qcustomplot.h" | head -n 1)
  cp "$src/qcustomplot/qcustomplot.h" "$src/qcustomplot/qcustomplot.cpp" "$b/src/"
  cat >"$b/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(qcustomplot VERSION ${v:-2.1.1} LANGUAGES CXX)
set(CMAKE_AUTOMOC ON)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport)
add_library(qcustomplot SHARED qcustomplot.cpp qcustomplot.h)
set_target_properties(qcustomplot PROPERTIES OUTPUT_NAME qcustomplot-qt6)
target_compile_definitions(qcustomplot PRIVATE QCUSTOMPLOT_COMPILE_LIBRARY INTERFACE QCUSTOMPLOT_USE_LIBRARY)
target_link_libraries(qcustomplot PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport)
target_include_directories(qcustomplot INTERFACE \$<INSTALL_INTERFACE:include>)
install(TARGETS qcustomplot EXPORT QCustomPlotTargets RUNTIME DESTINATION bin LIBRARY DESTINATION lib
        ARCHIVE DESTINATION lib)
install(FILES qcustomplot.h DESTINATION include)
install(EXPORT QCustomPlotTargets NAMESPACE QCustomPlot:: DESTINATION lib/cmake/QCustomPlot)
file(WRITE \${CMAKE_CURRENT_BINARY_DIR}/QCustomPlotConfig.cmake
  "include(CMakeFindDependencyMacro)\nfind_dependency(Qt6 COMPONENTS Core Gui Widgets PrintSupport)\ninclude(\\\${CMAKE_CURRENT_LIST_DIR}/QCustomPlotTargets.cmake)\n")
install(FILES \${CMAKE_CURRENT_BINARY_DIR}/QCustomPlotConfig.cmake DESTINATION lib/cmake/QCustomPlot)
EOF
  cmake -S "$b/src" -B "$b/build" "${cmake_cross[@]}"
  cmake --build "$b/build" -j"$jobs"
  cmake --install "$b/build"
}

# --- QtKeychain: the Windows Credential Manager backend --------------------------------------------
build_qtkeychain() {
  local b=$build/qtkeychain
  rm -rf "$b" "$b-src"
  cp -a "$src/qtkeychain" "$b-src"
  # Its CMake passes MSVC's /utf-8 to every Windows compiler; MinGW's g++ takes it for a file name.
  sed -i 's|add_definitions( */utf-8 |add_definitions( |' "$b-src/qtkeychain/CMakeLists.txt"
  if grep -q '/utf-8' "$b-src/qtkeychain/CMakeLists.txt"; then echo "qtkeychain: /utf-8 is still passed" >&2; return 1; fi
  cmake -S "$b-src" -B "$b" "${cmake_cross[@]}" -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF \
    -DBUILD_TEST_APPLICATION=OFF -DQTKEYCHAIN_STATIC=OFF
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
}

timed sqlite3 build_sqlite
timed cryptopp build_cryptopp
timed googletest build_googletest
timed qtbase build_qtbase
timed qcustomplot build_qcustomplot
timed qtkeychain build_qtkeychain

# --- Pack ------------------------------------------------------------------------------------------
echo "$key" >"$prefix/.naru-deps-key"
du -sh "$prefix" | tee -a "$times"
tmp=$cache/.$archive_name.part
tar -C "$prefix" --exclude=.naru-deps-key -cf - . | zstd -q -T0 -19 -o "$tmp" -f
mv "$tmp" "$cache/$archive_name"
ls -l "$cache/$archive_name"
echo "build-windows-deps: $prefix built; archive $cache/$archive_name"
}

main "$@"
