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
"$program" --database "$work/headless.db" --table birds --script "$work/delete.tscript" >"$work/headless.txt" 2>"$work/err.txt" ||
  { echo "the script failed headless:"; cat "$work/err.txt"; exit 1; }
status=0 limit=60
timeout $limit "$program" --database "$work/window.db" --table birds --window --script "$work/delete.tscript" \
  >"$work/window.txt" 2>"$work/err.txt" || status=$?
[ "$status" -ne 124 ] || { echo "the window script hung at a question box (killed after $limit s):"; cat "$work/window.txt"; exit 1; }
[ "$status" -eq 0 ] || { echo "the window script ended with $status"; cat "$work/window.txt" "$work/err.txt"; exit 1; }

# The window's transcript has the headless one's box and show lines (it
# writes no status line or tone), each without its clock.
want=$(cut -d' ' -f2- "$work/headless.txt" | grep -E '^(msgQuestion|msgYesNoCancel|conflict|[A-Za-z_]+\.[A-Za-z_.]+ = )')
got=$(cut -d' ' -f2- "$work/window.txt")
[ "$got" = "$want" ] || { echo "window transcript:"; cat "$work/window.txt"; echo "expected (from the headless run):"; echo "$want"; exit 1; }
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
"$program" --database "$work/fresh.db" --table birds --script "$work/past.tscript" >"$work/headless.txt" 2>"$work/err.txt" ||
  { echo "the past-the-end script failed headless:"; cat "$work/err.txt"; exit 1; }
status=0
timeout $limit "$program" --database "$work/fresh.db" --table birds --window --script "$work/past.tscript" \
  >"$work/window.txt" 2>"$work/err.txt" || status=$?
[ "$status" -ne 124 ] || { echo "the window script hung at a stop box (killed after $limit s):"; cat "$work/window.txt"; exit 1; }
[ "$status" -eq 0 ] || { echo "the past-the-end window script ended with $status"; cat "$work/window.txt" "$work/err.txt"; exit 1; }
want=$(cut -d' ' -f2- "$work/headless.txt" | grep -E '^(msgStop|error|[A-Za-z_]+\.[A-Za-z_.]+ = )')
got=$(cut -d' ' -f2- "$work/window.txt")
[ "$got" = "$want" ] || { echo "window transcript:"; cat "$work/window.txt"; echo "expected (from the headless run):"; echo "$want"; exit 1; }
grep -q '^msgStop' <<<"$got" || { echo "no stop box came up past the last record:"; cat "$work/window.txt"; exit 1; }
echo "the window's boxes took the script's answers, a stop box did not hold the script up, and the transcript tells them as headless"
