#!/usr/bin/env bash
# Builds the bench's lingot harness: fetches lingot's Debian source package into DIR with
# a private apt configuration (the machine's apt sources stay untouched), and compiles
# lingot's estimator core, unchanged, with LingotHarness.c in place of its audio layer.
# Usage: build-lingot.sh DIR OUTPUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
out=$2
mkdir -p "$dir"
cd "$dir"
src=$(ls -d lingot-*/src 2>/dev/null | head -n 1 || true)
if [ -z "$src" ]; then
    mkdir -p lists/partial cache/archives/partial fetch
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
        "http://deb.debian.org/debian bookworm main" > sources.list
    apt=(apt-get -q -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
         -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache")
    "${apt[@]}" update >apt.log 2>&1
    # The estimator is all in the upstream tarball; a missing Debian patch set does not
    # stop the build.
    (cd fetch && "${apt[@]}" source --download-only lingot >>../apt.log 2>&1) || true
    tarball=$(ls fetch/lingot_*.orig.tar.* 2>/dev/null | head -n 1 || true)
    if [ -z "$tarball" ]; then
        echo "lingot's source package could not be fetched (see $dir/apt.log)" >&2
        exit 1
    fi
    tar xf "$tarball"
    src=$(ls -d lingot-*/src | head -n 1)
fi
cc -O2 -std=gnu11 -w -DLIBFFTW -I"$src" -o "$out" "$here/LingotHarness.c" \
    "$src/lingot-core.c" "$src/lingot-signal.c" "$src/lingot-fft.c" "$src/lingot-filter.c" \
    "$src/lingot-config.c" "$src/lingot-config-scale.c" "$src/lingot-msg.c" \
    "$src/lingot-defs-internal.c" -lfftw3 -lm -lpthread
