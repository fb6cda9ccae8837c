#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures DIR when it has not been
# configured yet or was configured with other options, then builds what is
# stale.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
stamp="$dir/.zam-configure-options"
options=$(printf '%s\n' "$@")
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$options" ]; then
  # Options dropped since the last configure must not linger in the cache.
  [ -f "$stamp" ] && rm -f "$dir/CMakeCache.txt"
  rm -f "$stamp"
  cmake -S . -B "$dir" -G Ninja "$@"
  printf '%s' "$options" > "$stamp"
fi
cmake --build "$dir" -j "$(nproc)"
