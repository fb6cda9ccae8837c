#!/usr/bin/env bash
# Builds what is stale and starts the program in a fresh demo working
# directory (a SQLite payroll database, orvex.ini and the five data files).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

program=build/bin/bracket-update
if [ ! -x "$program" ]; then
  echo "Built. The program (bin/bracket-update) is not part of this build yet."
  exit 0
fi

workdir=${1:-$(mktemp -d /tmp/bracket-demo.XXXXXX)}
if [ -x build/bin/make-demo ]; then
  build/bin/make-demo "$workdir"
fi
echo "Working directory: $workdir"
cd "$workdir"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" = "" ]; then
  echo "No display found: starting under xvfb-run."
  exec xvfb-run -a "$OLDPWD/$program"
fi
exec "$OLDPWD/$program"
