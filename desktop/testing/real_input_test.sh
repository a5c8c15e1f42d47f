#!/usr/bin/env bash
# Real input in the real window: on a virtual X display, xdotool presses the
# mouse on the event probe's slider thumb, drags it along the track in small
# moves and releases it, then presses Up and Escape. What the probe's methods
# saw must be the press, drags that follow the mouse, the release where it
# ended, the click, and the keys by their names.
set -euo pipefail
probe=$1
needed=xdotool
source "$(dirname "$0")/virtual_display.sh"
export QT_QPA_PLATFORM=xcb

"$probe" >"$work/out.txt" 2>"$work/err.txt" &
app=$!
for _ in $(seq 100); do grep -q '^ready ' "$work/out.txt" && break; sleep 0.1; done
grep -q '^ready ' "$work/out.txt" || { echo "FAIL: the probe's window did not come up"; cat "$work/err.txt"; exit 1; }
read -r _ x0 y0 x1 y1 < <(grep '^ready ' "$work/out.txt")

xdotool mousemove "$x0" "$y0"
sleep 0.2
xdotool mousedown 1
sleep 0.1
steps=12
for i in $(seq 1 $steps); do
  xdotool mousemove $((x0 + (x1 - x0) * i / steps)) "$y0"
  sleep 0.03
done
sleep 0.1
xdotool mouseup 1
sleep 0.2
xdotool key Up
xdotool key Escape
status=0
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
wait "$app" || status=$?
app=
cat "$work/out.txt"
[ "$status" -eq 0 ] || { echo "FAIL: the probe exited with $status"; cat "$work/err.txt"; exit 1; }

events=$(grep -E '^mouse' "$work/out.txt" | awk '{print $1}' | uniq | tr '\n' ' ')
# The thumb follows the mouse, so the release lies on it: a click after the release.
[ "$events" = "mouseDown mouseDrag mouseUp mouseClick " ] || { echo "FAIL: the mouse events were: $events"; exit 1; }
drags=$(grep -c '^mouseDrag ' "$work/out.txt")
[ "$drags" -ge 3 ] || { echo "FAIL: only $drags mouseDrag events"; exit 1; }
# Twips along the track: the press near the thumb's middle, each drag further on, the release where the last drag was.
xs=$(grep -E '^mouse(Down|Drag|Up) ' "$work/out.txt" | sed -E 's/^[a-zA-Z]+ (-?[0-9]+),.*/\1/' | tr '\n' ' ')
read -r -a x <<<"$xs"
for ((i = 1; i < ${#x[@]} - 1; i++)); do
  [ "${x[i]}" -gt "${x[i - 1]}" ] || { echo "FAIL: the drags did not follow the mouse: $xs"; exit 1; }
done
last=${x[${#x[@]} - 1]}
[ "$last" -eq "${x[${#x[@]} - 2]}" ] || { echo "FAIL: released away from the last drag: $xs"; exit 1; }
[ "$last" -gt 2500 ] || { echo "FAIL: the release is at $last twips, not two thirds along the track"; exit 1; }
grep -qx "thumb.x $((last - 150))" "$work/out.txt" || { echo "FAIL: the thumb did not follow the drag to $last"; exit 1; }
grep -qx 'keyPress Up' "$work/out.txt" || { echo "FAIL: Up did not reach keyPress"; exit 1; }
echo "a real drag and real keys reached the methods"
