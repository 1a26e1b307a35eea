#!/usr/bin/env bash
# Builds the tuner and starts it in the folder tones/ of this checkout, writing the six
# reference tones there first if they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target guitar-tuner tonegen
mkdir -p "$root/tones"
cd "$root/tones"
for f in 1st.wav 2nd.wav 3rd.wav 4th.wav 5th.wav 6th.wav; do
    if [ ! -e "$f" ]; then
        # A file of the user's own is kept (the tool says so); the tuner starts anyway.
        "$root/build/tools/tonegen/guitar-tuner-tones" --output "$root/tones" || true
        break
    fi
done
exec "$root/build/app/guitar-tuner"
