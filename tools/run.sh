#!/usr/bin/env bash
# Builds the tuner, installs it with its standard tones into the build folder's run/, and
# starts it there as its menu entry starts an installed copy: in its own tones folder. Those
# tones play as the program's own rather than as a folder of the user's, so a tuning chosen
# in its menu comes back at the next start. The build folder is build unless given; one
# configured already is built as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Absolute: the script starts the program from inside the folder.
build=$(realpath -m "${1:-$root/build}")
bash "$root/tools/setup.sh" run
# A new build folder leaves the tests out: they need packages of their own (tools/test.sh).
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
# With the man pages and the changelog, so that `cpack -G DEB` in the build folder has all the
# package takes.
cmake --build "$build" -j "$(nproc)" --target guitar-tuner tones tonegen-man pitchtool \
    pitchtool-man manpage package-changelog
prefix=$build/run
# The programs (with the tone tool and its manual) and the tones; no desktop entry or icons.
for component in Unspecified tones; do
    cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
cd "$prefix/share/guitar-tuner/tones"
exec "$prefix/bin/guitar-tuner"
