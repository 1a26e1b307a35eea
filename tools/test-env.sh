# Sourced by the test scripts: starts an X server (Xvfb) and a private PulseAudio server
# with a null sink unless they are given already, and stops them when the shell exits.
# Exports DISPLAY and PULSE_SERVER. Sound tests start servers of their own; this one is for
# whatever plays through the default server.

test_env_dir=$(mktemp -d /tmp/tuner-test-env.XXXXXX)
test_env_pids=()
test_env_cleanup() {
    for pid in "${test_env_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${test_env_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$test_env_dir"
}
trap test_env_cleanup EXIT

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$test_env_dir/xvfb.log" 2>&1 &
        test_env_pids+=($!)
        export DISPLAY=":$n"
        for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
        xdpyinfo >/dev/null 2>&1 && break
        echo "Xvfb on :$n did not start" >&2
    done
fi

export XDG_RUNTIME_DIR=$test_env_dir/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
test_env_sink=tuner_test
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=no \
    --load="module-null-sink sink_name=$test_env_sink rate=48000" \
    --load="module-native-protocol-unix socket=$test_env_dir/pulse.sock auth-anonymous=1" \
    --load="module-always-sink" \
    >"$test_env_dir/pulse.log" 2>&1 &
test_env_pids+=($!)
export PULSE_SERVER=unix:$test_env_dir/pulse.sock
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start:" >&2; cat "$test_env_dir/pulse.log" >&2; }
pactl set-default-sink "$test_env_sink" >/dev/null 2>&1 || true
