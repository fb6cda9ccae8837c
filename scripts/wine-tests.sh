#!/usr/bin/env bash
# wine-tests.sh: cross-builds the engine, its tests and tablefile.exe for
# 64-bit Windows with MinGW-w64, then runs every engine test program once
# under Wine, in a Wine prefix of its own in a temporary folder, and checks
# that tablefile.exe dumps the demo's data files exactly as the Linux
# bin/tablefile does (that one comes from the normal build in build/).
set -euo pipefail
cd "$(dirname "$0")/.."

wine=$(dpkg -L wine64 | grep -m1 '/wine64$' || true)
[ -x "$wine" ] || { echo "wine64 is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
wineserver=$(dirname "$wine")/wineserver

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY  # no window: nothing here shows one
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "-- Wine prefix in $WINEPREFIX"
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w

echo "-- cross build (MinGW-w64)"
scripts/build.sh build-mingw -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DZAM_GUI=OFF -DZAM_BENCH=OFF -DZAM_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$wine"

echo "-- engine tests under Wine"
ctest --test-dir build-mingw --output-on-failure -j "$(nproc)"

echo "-- tablefile.exe dump equals the Linux dump"
if [ -x build/bin/make-demo ] && [ -x build/bin/tablefile ]; then
  build/bin/make-demo "$work/demo" >/dev/null
  count=0
  for f in "$work"/demo/*; do
    [ -f "$f" ] || continue
    build/bin/tablefile dump "$f" >"$work/linux.json" 2>/dev/null || continue
    "$wine" build-mingw/bin/tablefile.exe dump "Z:$f" >"$work/wine.json"
    cmp "$work/linux.json" "$work/wine.json" || { echo "dumps of ${f##*/} differ" >&2; exit 1; }
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || { echo "no data file in the demo" >&2; exit 1; }
  echo "   $count data files dump the same"
else
  echo "build/bin/make-demo or build/bin/tablefile missing: build the normal tree first" >&2
  exit 1
fi
