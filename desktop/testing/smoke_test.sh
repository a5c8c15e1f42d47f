#!/usr/bin/env bash
# Starts the program's real window on a virtual X display, takes a picture
# of the screen, checks that the form is on it, and quits the program.
set -euo pipefail
program=$1
needed="import convert xwininfo"
source "$(dirname "$0")/virtual_display.sh"
unset QT_QPA_PLATFORM

"$program" --zoom 100 >"$work/out.txt" 2>"$work/err.txt" &
app=$!
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Object Control Samples"' && break
  sleep 0.1
done
xwininfo -root -tree | grep -q '"Object Control Samples"' || { echo "no window titled Object Control Samples"; cat "$work/err.txt"; exit 1; }
sleep 0.5
import -window root "$work/screen.png"
# The page is white after opening and the description's fill is dark red; count both.
hist=$(convert "$work/screen.png" -format %c histogram:info:-)
white=$(grep -i '#FFFFFF' <<<"$hist" | awk -F: '{s+=$1} END {print s+0}')
darkred=$(grep -i '#800000' <<<"$hist" | awk -F: '{s+=$1} END {print s+0}')
echo "white pixels: $white, dark red pixels: $darkred"
kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || { echo "the program exited with $status on SIGTERM"; cat "$work/err.txt"; exit 1; }
# The page (641 x 396 less its samples) is mostly white; the description is 281 x 55 less its letters.
[ "$white" -gt 100000 ] || { echo "too little white: the page is not on the screen"; exit 1; }
[ "$darkred" -gt 9000 ] || { echo "too little dark red: the description is not on the screen"; exit 1; }
echo "the window showed the form and quit"
