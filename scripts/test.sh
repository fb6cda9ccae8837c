#!/usr/bin/env bash
# Runs every test: the normal build, the sanitizer build (ASan + UBSan) and
# a short bounded run of each fuzz target. Builds what is stale first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== normal build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAM_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Windows build of the engine, its tests under Wine"
scripts/wine-tests.sh

echo "== sanitizer build (ASan + UBSan)"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZAM_SANITIZE=ON -DZAM_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets (bounded runs)"
  scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DZAM_FUZZ=ON -DZAM_GUI=OFF -DZAM_BENCH=OFF -DZAM_TESTS=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
  secs=${FUZZ_SECONDS:-20}
  for target in build-fuzz/bin/fuzz-*; do
    [ -x "$target" ] || continue
    name=${target##*/fuzz-}
    corpus=fuzz/corpus/$name
    mkdir -p "$corpus" fuzz/artifacts
    work=$(mktemp -d)
    echo "-- $target for ${secs}s"
    "$target" -max_total_time="$secs" -timeout=10 -rss_limit_mb=1024 \
      -artifact_prefix=fuzz/artifacts/ "$work" "$corpus"
    rm -rf "$work"
  done
fi
echo "== all tests passed"
