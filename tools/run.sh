#!/usr/bin/env bash
# Builds the tuner and starts it in the folder tones/ of this checkout, putting the six
# standard tones that the build writes there first where a file is missing; a tone file
# of the user's own in that folder is kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target guitar-tuner tones
mkdir -p "$root/tones"
cp -n "$root/build/app/res/tones/"*.wav "$root/tones/"
cd "$root/tones"
exec "$root/build/app/guitar-tuner"
