# Sourced by the test scripts: starts a private X server (Xvfb), a private session bus and
# a private PulseAudio server with a null sink, and stops them when the shell exits.
# Exports DISPLAY, DBUS_SESSION_BUS_ADDRESS and PULSE_SERVER. The user's own display is never
# used, so no test window opens on a desktop; the session bus is there because a desktop
# has one, and the sound servers the tests start must not reach for it. Sound tests start
# servers of their own; this one is for whatever plays through the default server.

# The tests read the program's own texts (Russian, as the C locale gives): no language
# from the developer's desktop. Tests of other languages ask for theirs.
export LC_ALL=C.UTF-8
unset LANGUAGE

test_env_dir=$(mktemp -d /tmp/tuner-test-env.XXXXXX)
test_env_pids=()
test_env_cleanup() {
    for pid in "${test_env_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${test_env_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$test_env_dir"
}
trap test_env_cleanup EXIT

unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$test_env_dir/xvfb.log" 2>&1 &
    test_env_pids+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 && break
    echo "Xvfb on :$n did not start" >&2
    unset DISPLAY
done
[ -n "${DISPLAY:-}" ] || echo "No private X server could be started." >&2

test_env_bus=unix:path=$test_env_dir/bus
dbus-daemon --session --nofork --nopidfile --address="$test_env_bus" \
    >"$test_env_dir/dbus.log" 2>&1 &
test_env_pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=$test_env_bus
for _ in $(seq 50); do [ -S "$test_env_dir/bus" ] && break; sleep 0.1; done

export XDG_RUNTIME_DIR=$test_env_dir/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
test_env_sink=tuner_test
# Like the tests' own servers, this one keeps off the session bus (where a desktop's server
# owns its name) and off the display (where it would start one).
env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY \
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
