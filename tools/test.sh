#!/usr/bin/env bash
# Builds the tuner and runs every test: once in a normal build and once built with
# AddressSanitizer and UndefinedBehaviorSanitizer, then checks the code's formatting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh" test
# With the tests, also in a build folder that tools/run.sh made without them.
bash "$root/tools/build.sh" "$root/build" -DBUILD_TESTING=ON
bash "$root/tools/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTUNER_SANITIZE=ON \
    -DBUILD_TESTING=ON

source "$root/tools/test-env.sh"
jobs=$(nproc)
status=0
# What failed, said again at the very end: a log's tail is often all that is read.
failures=()
# The end-to-end and sound tests measure heard gaps and latencies on private servers without
# real-time priority; on a machine loaded by other work one can miss its mark. A test that
# fails is run again, up to three times in all, and what still fails is run once more alone
# when the rest have ended, for a burst of load can outlast three quick tries. A real fault
# fails every time, and each failed try is still printed above the summary.
retry=(--repeat until-pass:3)
# Runs the tests of build folder $1, named $2 in the recap, with ctest's further arguments.
run_tests() {
    local folder=$1 name=$2
    shift 2
    if ctest --test-dir "$folder" --output-on-failure "${retry[@]}" -j "$jobs" "$@"; then
        return
    fi
    echo "The tests that failed, once more and one at a time:"
    if ctest --test-dir "$folder" --output-on-failure --rerun-failed "$@"; then
        return
    fi
    status=1
    local list="$folder/Testing/Temporary/LastTestsFailed.log"
    failures+=("$name: $(if [[ -s $list ]]; then cut -d: -f2- "$list" | paste -sd' '; else echo 'see above'; fi)")
}
run_tests "$root/build" "tests"
# Qt, fontconfig and the sound server's client library keep caches for the process's
# life; leak checking would report those, not ours.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests "$root/build-asan" "tests with the sanitizers"

# The fuzzer (clang's libFuzzer) on the tone file's way to the player, for a minute at most from
# the seed corpus; what it finds on the way stays in a scratch folder. Its seed is fixed, so a
# run tries the same inputs every time and the suite's verdict does not hang on luck: new
# finds come from the longer runs the README shows, with a seed of their own.
fuzz_build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTUNER_FUZZ=ON >/dev/null
cmake --build "$fuzz_build" -j "$jobs" --target wave_fuzzer
fuzz_corpus=$(mktemp -d /tmp/tuner-fuzz.XXXXXX)
if ! "$fuzz_build/tests/fuzz/wave_fuzzer" \
    -seed="${TUNER_FUZZ_SEED:-1}" -runs="${TUNER_FUZZ_RUNS:-800000}" \
    -max_total_time="${TUNER_FUZZ_SECONDS:-60}" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$fuzz_corpus/" "$fuzz_corpus" \
    "$root/tests/fuzz/corpus" >"$fuzz_corpus.log" 2>&1; then
    tail -40 "$fuzz_corpus.log" >&2
    echo "The fuzzer found a failing input; it is in $fuzz_corpus." >&2
    status=1
    failures+=("fuzzer: a failing input in $fuzz_corpus")
else
    grep -E '^(Done|stat::number_of_executed_units)' "$fuzz_corpus.log" || true
    rm -rf "$fuzz_corpus" "$fuzz_corpus.log"
fi

# The Windows build (Qt and the libraries built once into a cache outside the clone), and its
# unit and component tests under Wine, on this run's X server.
windows_start=$(date +%s)
if bash "$root/tools/build-windows.sh" "$root/build-windows"; then
    run_tests "$root/build-windows" "Windows tests under Wine"
    # End to end: the installer run silently, the installed program clicked and heard on the
    # e2e rig's servers, the uninstaller; and the capture device's probe listening to a
    # private server (the Linux rig drives them, so they are in build/).
    TUNER_WINDOWS_INSTALLER="$root/build-windows/guitar-tuner-1.0.0.0-windows-x64.exe" \
        TUNER_WINDOWS_BUILD="$root/build-windows" \
        jobs=1 run_tests "$root/build" "Windows program end to end" -L wine
else
    echo "The Windows build failed." >&2
    status=1
    failures+=("Windows build")
fi
echo "Windows build and tests under Wine: $(($(date +%s) - windows_start)) s"

cd "$root"
if ! git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror; then
    echo "Formatting differs from .clang-format (run clang-format -i on the files above)." >&2
    status=1
    failures+=("formatting")
fi
if ((status == 0)); then
    echo "Every test passed."
else
    echo "Failed:"
    printf '  %s\n' "${failures[@]}"
fi
exit $status
