#!/usr/bin/env bash
# The window's shortcuts after a message box, on a virtual X display with no
# window manager: the close question is answered Cancel with the keys, and
# then Ctrl+S saves the design and Ctrl+W closes the window, as before the
# box. Without a window manager nothing else gives the window the keys back.
set -euo pipefail
program=$1
needed=xdotool
source "$(dirname "$0")/virtual_display.sh"
export QT_QPA_PLATFORM=xcb

cat >"$work/desk.tform" <<'FORM'
title = "Desk"
size = [6000, 3000]
objects = [
  { kind = "button", name = "go", at = [300, 300], size = [1200, 405], label = "Go" },
]
FORM
"$program" "$work/desk.tform" >"$work/out.txt" 2>"$work/err.txt" &
app=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Desk$' | head -n1) || { echo "FAIL: no window titled Desk"; cat "$work/err.txt"; exit 1; }
# Waits until the window's title matches, or fails naming what it shows.
title_is() {
  for _ in $(seq 50); do
    [[ "$(xdotool getwindowname "$wid" 2>/dev/null)" =~ $1 ]] && return 0
    sleep 0.1
  done
  echo "FAIL: $2 (the title is \"$(xdotool getwindowname "$wid")\")"; cat "$work/err.txt"; exit 1
}
# With no window manager the window has the keys once clicked, as a user would.
xdotool mousemove --window "$wid" 5 5 click 1
sleep 0.3
xdotool key ctrl+d
title_is '\[Design\]$' "Ctrl+D did not start design mode"
# Tab selects the button, Right moves it one grid step: a design not saved.
xdotool key Tab Right
title_is '^\*Desk \[Design\]$' "Tab and Right did not move the button"
# Closing asks about the unsaved design; Escape answers Cancel.
xdotool key ctrl+w
box=$(timeout 10 xdotool search --sync --onlyvisible --name 'Tabulon|design|Desk' | grep -v "^$wid\$" | head -n1) || true
[ -n "$box" ] || { echo "FAIL: closing did not ask about the unsaved design"; exit 1; }
sleep 0.3
xdotool key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$box" || break; sleep 0.1; done
sleep 0.3
# The window's own shortcuts work again.
xdotool key ctrl+s
title_is '^Desk \[Design\]$' "Ctrl+S did not save after the box closed"
grep -q 'at = \[315, 300\]' "$work/desk.tform" || { echo "FAIL: the saved file lacks the move:"; cat "$work/desk.tform"; exit 1; }
xdotool key ctrl+w
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && { echo "FAIL: Ctrl+W did not close the window after the box"; exit 1; }
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || { echo "FAIL: the program exited with $status"; cat "$work/err.txt"; exit 1; }
echo "after the message box, Ctrl+S saved and Ctrl+W closed the window"
