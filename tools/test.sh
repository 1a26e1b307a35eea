#!/usr/bin/env bash
# Builds the tuner and runs every test: once in a normal build and once built with
# AddressSanitizer and UndefinedBehaviorSanitizer, then checks the code's formatting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" "$root/build"
bash "$root/tools/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTUNER_SANITIZE=ON

source "$root/tools/test-env.sh"
jobs=$(nproc)
status=0
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" || status=1
# Qt, fontconfig and the sound server's client library keep caches for the process's
# life; leak checking would report those, not ours.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" || status=1

cd "$root"
if ! git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror; then
    echo "Formatting differs from .clang-format (run clang-format -i on the files above)." >&2
    status=1
fi
exit $status
