#!/usr/bin/env bash
# Runs an AT-SPI client against the program's real window, as a screen
# reader meets it: a virtual X display, a private D-Bus session with its own
# accessibility bus (started by the session as it is on a desktop), and a
# pyatspi client that starts the program and talks to it over that bus.
#   run_client.sh PROGRAM CLIENT.py [ARG...]
# Fails with one line saying what is missing when a part cannot start.
set -euo pipefail
program=$1
client=$2
shift 2

fail() { echo "FAIL: $*"; exit 1; }
for tool in Xvfb dbus-run-session dbus-daemon; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
done
[ -f /usr/share/dbus-1/services/org.a11y.Bus.service ] ||
  fail "the accessibility bus launcher (at-spi2-core) is not installed"
python=
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import pyatspi' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || fail "no python3 that imports pyatspi (python3-pyatspi is not installed)"

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON

# The server picks a free display itself and writes its number on fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(tail -n1 "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")
export TABULON_WORK=$work
# A client outside this folder (a sample's own) imports screen_reader from here.
export PYTHONPATH=$(cd "$(dirname "$0")" && pwd)${PYTHONPATH:+:$PYTHONPATH}

status=0
dbus-run-session -- "$python" "$client" "$program" "$@" 2>"$work/session.log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- session log (bus, program) ---"
  grep -v -e 'Failed to set fd limit' -e 'Activating service' -e 'Successfully activated' "$work/session.log" | tail -n 40
fi
exit "$status"
