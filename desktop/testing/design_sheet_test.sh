#!/usr/bin/env bash
# The property sheet with real input on a virtual X display: xdotool clicks
# an object on the design view, clicks its colour in the dock's sheet, types
# a colour's name and Enter, and saves with Ctrl+S; the saved file keeps its
# comment and reads back, headless, with the object in that colour.
# SHOTS=FOLDER keeps a screenshot of the sheet there.
set -euo pipefail
probe=$1
program=$2
needed="xdotool import"
source "$(dirname "$0")/virtual_display.sh"
export QT_QPA_PLATFORM=xcb

cat >"$work/desk.tform" <<'FORM'
# a desk, by hand
title = "Desk"
size = [6000, 3000]
objects = [
  { kind = "box", name = "tray", at = [600, 600], size = [3000, 1500], fill = "White" },
]
FORM
colour=Navy

wait_for() {  # PATTERN: waits for a line of the probe's output
  for _ in $(seq 100); do grep -q "$1" "$work/out.txt" && return 0; sleep 0.1; done
  echo "FAIL: the probe never said $1"; cat "$work/out.txt" "$work/err.txt"; exit 1
}

"$probe" "$work/desk.tform" tray fill >"$work/out.txt" 2>"$work/err.txt" &
app=$!
wait_for '^ready '
read -r _ x y < <(grep '^ready ' "$work/out.txt")
xdotool mousemove "$x" "$y"
sleep 0.2
xdotool click 1
wait_for '^sheet '
read -r _ sx sy < <(grep '^sheet ' "$work/out.txt")
[ "$sx" != none ] || { echo "FAIL: the sheet shows no fill for the tray"; exit 1; }
xdotool mousemove "$sx" "$sy"
sleep 0.2
xdotool click 1
sleep 0.2
xdotool key ctrl+a
xdotool type --delay 30 "$colour"
xdotool key Return
wait_for '^step Set fill'
[ -n "${SHOTS:-}" ] && { mkdir -p "$SHOTS"; import -window root "$SHOTS/design_sheet.png"; }
xdotool key ctrl+s
for _ in $(seq 50); do grep -q "fill = \"$colour\"" "$work/desk.tform" && break; sleep 0.1; done
grep -q "fill = \"$colour\"" "$work/desk.tform" || { echo "FAIL: the saved file lacks the colour:"; cat "$work/desk.tform"; exit 1; }
grep -qx '# a desk, by hand' "$work/desk.tform" || { echo "FAIL: the saved file lost its comment:"; cat "$work/desk.tform"; exit 1; }
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=

# Read back by the program itself, headless.
printf 'show tray.color\n' >"$work/read.tscript"
"$program" "$work/desk.tform" --script "$work/read.tscript" >"$work/read.txt" 2>&1 || { echo "FAIL: the saved file does not run:"; cat "$work/read.txt"; exit 1; }
grep -q "tray.color = $colour" "$work/read.txt" || { echo "FAIL: read back as:"; cat "$work/read.txt"; exit 1; }
echo "a click selected the tray, keys in the sheet coloured it, and the saved file reads back with it"
