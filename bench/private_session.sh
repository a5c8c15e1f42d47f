# Sourced by the window benchmarks: a scratch folder ($work, removed on
# exit) as the program's home, configuration and runtime folder, so no
# settings of the user's are read or written, and, when PulseAudio is
# installed, a private server with a null sink that the window's tones play
# into. Usage: source bench/private_session.sh SINK_NAME
work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
if command -v pulseaudio >/dev/null; then
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -L "module-null-sink sink_name=${1:-bench} rate=44100" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/native" >"$work/pulse.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/native" ] && break; sleep 0.05; done
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/native
fi
