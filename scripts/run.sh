#!/usr/bin/env bash
# Builds what is stale and starts the program in a fresh demo working
# directory (a SQLite payroll database, orvex.ini and the five data files).
# Without a display it runs the update from the command line instead (a dry
# run, then the update) and shows a table before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The same build options as scripts/test.sh, so the two share one build.
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAM_WERROR=ON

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
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$OLDPWD/$program"
fi

# No display: the same update from the command line, first as a dry run.
program="$OLDPWD/$program"
show_table() {
  sqlite3 -header -column QUILLBANK.mdb \
    "SELECT GRADE, SAL_FROM, SAL_TO, INS_AMT, EMP_AMT, COMP_AMT, BUILD_TIME FROM PER_LABORAMT ORDER BY rowid LIMIT 5"
}
echo "No display found: running the update from the command line instead of the window."
echo
echo "PER_LABORAMT now (first rows):"
show_table
echo
echo "\$ bracket-update update --check    # a dry run: everything in the transaction, then rolled back"
"$program" update --check
echo
echo "\$ bracket-update update            # the update itself, after a backup into backup/"
"$program" update
echo
echo "PER_LABORAMT after the update (first rows):"
show_table
echo
echo "Done: the five bracket tables of $workdir/QUILLBANK.mdb hold the year-111 rows;"
echo "the rows they replaced are saved in $(ls -d "$workdir"/backup/* | tail -n 1)."
echo "To see the window, run this script in a desktop session, or over 'ssh -X' from one."
