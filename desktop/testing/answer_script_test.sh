#!/usr/bin/env bash
# A script's answer lines in the real window on a virtual X display: they
# answer the window's question boxes as they answer the headless form's, so
# that the navigator's delete question takes its answers instead of waiting
# for a person, and each box answered writes the transcript line the
# headless run writes. A box that takes no answer (moving past the last
# record) is written to the transcript and the script goes on.
set -euo pipefail
program=$1
needed="python3"
source "$(dirname "$0")/virtual_display.sh"
unset QT_QPA_PLATFORM

table() {
  python3 - "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("CREATE TABLE birds (id INTEGER PRIMARY KEY, name TEXT);"
                 "INSERT INTO birds VALUES (1, 'Robin'), (2, 'Wren'), (3, 'Owl');")
db.commit()
PY
}
rows() { python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT * FROM birds ORDER BY id").fetchall())' "$1"; }

limit=60
# run_both SCRIPT HEADLESS_DB WINDOW_DB: runs the script headless, then in the
# window (killed after $limit s if a box holds it up), and checks that the
# window's transcript has the headless one's box, error and show lines (the
# window writes no status line or tone), each without its clock.
run_both() {
  local script=$1 headless=$2 window=$3 status=0
  "$program" --database "$headless" --table birds --script "$script" >"$work/headless.txt" 2>"$work/err.txt" ||
    { echo "$(basename "$script") failed headless:"; cat "$work/err.txt"; exit 1; }
  timeout $limit "$program" --database "$window" --table birds --window --script "$script" \
    >"$work/window.txt" 2>"$work/err.txt" || status=$?
  [ "$status" -ne 124 ] || { echo "$(basename "$script") hung at a box in the window (killed after $limit s):"; cat "$work/window.txt"; exit 1; }
  [ "$status" -eq 0 ] || { echo "$(basename "$script") ended with $status in the window"; cat "$work/window.txt" "$work/err.txt"; exit 1; }
  local want got
  want=$(cut -d' ' -f2- "$work/headless.txt" | grep -E '^(msgQuestion|msgYesNoCancel|msgStop|conflict|error|[A-Za-z_]+\.[A-Za-z_.]+ = )')
  got=$(cut -d' ' -f2- "$work/window.txt")
  [ "$got" = "$want" ] || { echo "window transcript:"; cat "$work/window.txt"; echo "expected (from the headless run):"; echo "$want"; exit 1; }
}

# Yes to Edit mode and to the delete, then No to the next delete.
cat >"$work/delete.tscript" <<'SCRIPT'
answer Yes Yes
click "Delete"
show name.value
answer No
click "Delete"
show name.value
SCRIPT
table "$work/headless.db"
table "$work/window.db"
table "$work/fresh.db"
run_both "$work/delete.tscript" "$work/headless.db" "$work/window.db"
grep -q -- '-> No' "$work/window.txt" || { echo "no box took the answer No:"; cat "$work/window.txt"; exit 1; }
[ "$(rows "$work/window.db")" = "$(rows "$work/headless.db")" ] ||
  { echo "the window left $(rows "$work/window.db"), headless $(rows "$work/headless.db")"; exit 1; }
[ "$(rows "$work/window.db")" != "$(rows "$work/fresh.db")" ] || { echo "the window deleted no record"; exit 1; }

# Past the last record: a stop box, which no one is there to close.
cat >"$work/past.tscript" <<'SCRIPT'
click "Next"
click "Next"
click "Next"
show name.value
SCRIPT
run_both "$work/past.tscript" "$work/fresh.db" "$work/fresh.db"
grep -q ' msgStop ' "$work/window.txt" || { echo "no stop box came up past the last record:"; cat "$work/window.txt"; exit 1; }
echo "the window's boxes took the script's answers, a stop box did not hold the script up, and the transcript tells them as headless"
