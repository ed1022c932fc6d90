#!/usr/bin/env bash
# Builds the Debian packages naru-configurator, naructl and naru-sim: installs what is missing,
# builds Release in build/release, writes the .deb files into build/package/, then checks each
# with lintian and the desktop entry with desktop-file-validate. Fails on any error they report
# (lintian's warnings are shown, not fatal).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "=== release: configure and build"
cmake --preset release >/dev/null
scripts/check-install-deps.sh build/release
cmake --build --preset release

echo "=== packages"
out=build/package
staging=build/release/cpack
rm -rf "$out" "$staging"
mkdir -p "$out"
cpack --config build/release/CPackConfig.cmake -B "$PWD/$staging" >/dev/null
mv "$staging"/*.deb "$out"/
for name in naru-configurator naructl naru-sim; do
  compgen -G "$out/${name}_*.deb" >/dev/null || { echo "package.sh: no $name package was written" >&2; exit 1; }
done
ls -l "$out"/*.deb

echo "=== lintian"
# As root lintian says so on every run; the check is the same.
lintian --fail-on error --tag-display-limit 0 "$out"/*.deb

echo "=== desktop-file-validate"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$out"/naru-configurator_*.deb "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/naru-configurator.desktop
echo "package.sh: packages in $out, lintian and desktop-file-validate without errors"
