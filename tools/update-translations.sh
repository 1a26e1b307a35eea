#!/usr/bin/env bash
# Brings the translation files up to date with the texts marked in the program's sources
# (Qt's lupdate): a new text comes in unfinished for a translator, a text no longer in the
# sources goes. Russian is the source language; a file's language is the end of its name
# (guitar-tuner_en.ts). usage: update-translations.sh [FILE.ts...] (default: translations/*.ts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$root"/translations/*.ts)
# What the program is built from; the tests and benchmarks show a user nothing.
mapfile -t sources < <(cd "$root" && find . \( -path ./tests -o -path ./bench -o -path './build*' \
    -o -path ./.git \) -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) -print | sort)
for ts in "${files[@]}"; do
    ts=$(realpath "$ts")
    language=$(basename "$ts" .ts)
    language=${language##*_}
    # No line numbers: a file that changes only where the sources' texts change.
    (cd "$root" && "$lupdate" -silent -locations none -no-obsolete -source-language ru_RU \
        -target-language "$language" "${sources[@]}" -ts "$ts")
done
