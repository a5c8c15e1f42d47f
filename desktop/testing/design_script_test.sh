#!/usr/bin/env bash
# A script's design lines in the real window on a virtual X display: they
# edit the window's own design session, `design off` runs the edited form in
# the window that takes the old one's place, and the script goes on there.
set -euo pipefail
program=$1
needed=""
source "$(dirname "$0")/virtual_display.sh"
unset QT_QPA_PLATFORM

x=1800 y=900
cat >"$work/desk.tform" <<'FORM'
title = "Desk"
size = [6000, 3000]
objects = [
  { kind = "button", name = "go", at = [300, 300], size = [1200, 405], label = "Go", methods = { pushButton = 'message("went")' } },
]
FORM
cat >"$work/edit.tscript" <<SCRIPT
design on
move go to $x,$y
wait 100
save $work/saved.tform
design off
wait 100
show go.x
show go.y
SCRIPT
status=0
timeout 60 "$program" "$work/desk.tform" --window --script "$work/edit.tscript" >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 0 ] || { echo "the script ended with $status"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
# The transcript without its clock.
got=$(cut -d' ' -f2- "$work/out.txt")
want=$(printf '%s\n' "design on" 'design "Move"' "design \"Save $work/saved.tform\"" "design off" "go.x = $x" "go.y = $y")
[ "$got" = "$want" ] || { echo "transcript:"; cat "$work/out.txt"; echo "expected:"; echo "$want"; cat "$work/err.txt"; exit 1; }
grep -q "at = \[$x, $y\]" "$work/saved.tform" || { echo "the saved form lacks the move:"; cat "$work/saved.tform"; exit 1; }
echo "the design lines edited the window's form, and the edited form ran"
