#!/bin/sh
# Checks each translation file against the sources: lupdate run over a copy finds no text to
# add or drop, and lrelease finds every text translated.
# usage: check-translations.sh SOURCE_DIR LUPDATE LRELEASE
set -u
root=$1
export LUPDATE=$2
lrelease=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
found=0
for ts in "$root"/translations/*.ts; do
    [ -e "$ts" ] || continue
    found=1
    copy=$work/$(basename "$ts")
    cp "$ts" "$copy"
    if ! bash "$root/tools/update-translations.sh" "$copy" >"$work/lupdate.log" 2>&1; then
        echo "$ts: lupdate failed:"; cat "$work/lupdate.log"; status=1
    elif ! cmp -s "$ts" "$copy"; then
        echo "$ts is behind the sources (tools/update-translations.sh brings it up to date):"
        diff -u "$ts" "$copy" | head -60
        status=1
    fi
    report=$("$lrelease" "$ts" -qm "$work/check.qm" 2>&1)
    case $report in
        *" 0 unfinished"*) ;;
        *) echo "$ts: not every text is translated: $report"; status=1 ;;
    esac
    if grep -n 'type="unfinished"\|type="vanished"\|type="obsolete"' "$ts"; then
        echo "$ts: entries above are unfinished or no longer in the sources"
        status=1
    fi
done
[ $found -eq 1 ] || { echo "no translation files in $root/translations"; status=1; }
exit $status
