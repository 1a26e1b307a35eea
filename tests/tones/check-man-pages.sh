#!/bin/sh
# Checks the tone tool's manual pages as Debian's lintian does (groff's warnings through man),
# that whatis can read their NAME line, and that each option of --help is described in each.
# usage: check-man-pages.sh TOOL PAGE...
set -u
tool=$1
shift
options=$("$tool" --help | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u)
[ -n "$options" ] || { echo "no options found in $tool --help"; exit 1; }
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
    lexgrog "$page" >/dev/null || { echo "$page: lexgrog cannot read its NAME section"; status=1; }
    for option in $options; do
        roff=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
        grep -q -- "$roff" "$page" || { echo "$page: $option is not described"; status=1; }
    done
done
exit $status
