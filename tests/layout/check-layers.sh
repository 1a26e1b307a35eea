#!/usr/bin/env bash
# Checks that dependencies run one way: ui/ over audio/ over platform/ over core/. ui/ on
# the three below, audio/ on platform/ and core/, platform/ (the files and the system) on
# core/, tools/ on all but the window (the pitch tool reads wave files as the player does),
# core/ on nothing of the program's; ui/texts/, the words for every failure, on the layers
# below, and used by the window and the tools alike. Both by the includes in the source and by
# the targets' link dependencies as `cmake --graphviz` draws them. Nothing in core/ or audio/
# may use Qt's window classes, nothing in core/ or platform/ the sound server's library nor
# libsndfile (the tone writer is handed a wave encoder from audio/), nothing in platform/ Qt,
# and core/ makes no system call: no system header of POSIX or Windows. No command line in
# tools/ links the sound server's library, not even through a library it links.
#   check-layers.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
src=$1
scratch=$2
status=0

# What each folder may include or link, besides itself.
declare -A allowed=(
    [core]=""
    [platform]="core"
    [audio]="core platform"
    [ui/texts]="core platform audio"
    [ui]="core platform audio ui/texts"
    [tools]="core platform audio ui/texts"
)
may_use() {  # may_use FROM TO
    [ "$1" = "$2" ] && return 0
    local to
    for to in ${allowed[$1]}; do [ "$to" = "$2" ] && return 0; done
    return 1
}

# 1. Includes of the program's own headers, named from the source root.
for from in core platform audio ui tools; do
    while IFS=: read -r file line text; do
        to=$(sed -E 's@^#include "(ui/texts|[a-z]+)/.*@\1@' <<<"$text")
        [ -n "${allowed[$to]+set}" ] || continue
        here=$from
        [[ $file == ui/texts/* ]] && here=ui/texts
        if ! may_use "$here" "$to"; then
            echo "$file:$line: $here/ includes $to/: $text"
            status=1
        fi
    done < <(cd "$src" && grep -rnE '^#include "[a-z]+/' "$from" --include='*.h' --include='*.cpp' --include='*.in')
done
check_absent() {  # check_absent FOLDER PATTERN WHAT
    local found
    found=$(cd "$src" && grep -rnE "$2" "$1" --include='*.h' --include='*.cpp')
    if [ -n "$found" ]; then
        echo "$1/ uses $3:"
        echo "$found"
        status=1
    fi
}
check_absent core '^#include <(Q[A-Za-z]*|Qt[A-Za-z]*/.*)>' "Qt"
check_absent core '^#include <pulse/' "libpulse"
check_absent core '^#include <sndfile\.(h|hh)>' "libsndfile"
check_absent core '^#include <(unistd\.h|fcntl\.h|sys/[^>]*|[Ww]indows\.h|io\.h)>' "system headers"
check_absent platform '^#include <(Q[A-Za-z]*|Qt[A-Za-z]*/.*)>' "Qt"
check_absent platform '^#include <pulse/' "libpulse"
check_absent platform '^#include <sndfile\.(h|hh)>' "libsndfile"
check_absent audio '^#include <(QtWidgets/.*|QtGui/.*|QWidget|QApplication|QGuiApplication|QPainter|QImage)>' "Qt's window classes"

# 2. The targets' link dependencies, each target placed in the folder that defines it.
rm -rf "$scratch" && mkdir -p "$scratch"
if ! cmake -S "$src" -B "$scratch/build" -DBUILD_TESTING=OFF --graphviz="$scratch/deps.dot" \
    >"$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log"
    exit 1
fi
declare -A folder
while read -r target dir; do
    folder[$target]=$dir
done <"$scratch/build/target-folders.txt"
declare -A label
while read -r node name; do
    label[$node]=$name
done < <(sed -nE 's@^ *"(node[0-9]+)" \[ label = "([^"]+)".*@\1 \2@p' "$scratch/deps.dot")
edges=0
declare -A links
while read -r a b; do
    from=${label[$a]:-}
    to=${label[$b]:-}
    edges=$((edges + 1))
    links[$from]+=" $to"
    ff=${folder[$from]:-none}
    tf=${folder[$to]:-none}
    if [ -n "${allowed[$ff]+set}" ] && [ -n "${allowed[$tf]+set}" ] && ! may_use "$ff" "$tf"; then
        echo "target $from ($ff/) links $to ($tf/)"
        status=1
    fi
    case "$ff:$to" in
        core:Qt6::Widgets | core:Qt6::Gui | audio:Qt6::Widgets | audio:Qt6::Gui | \
            core:PkgConfig::Pulse | core:PkgConfig::SndFile | platform:Qt6::* | \
            platform:PkgConfig::Pulse | platform:PkgConfig::SndFile)
            echo "target $from ($ff/) links $to"
            status=1
            ;;
    esac
done < <(sed -nE 's@^ *"(node[0-9]+)" -> "(node[0-9]+)".*@\1 \2@p' "$scratch/deps.dot")
# The command lines need no sound server: none may reach its library, however far down.
reaches() {  # reaches TARGET LIBRARY (links followed through static libraries)
    local -A seen=()
    local queue=("$1") at next
    while [ ${#queue[@]} -gt 0 ]; do
        at=${queue[0]}
        queue=("${queue[@]:1}")
        for next in ${links[$at]:-}; do
            [ "$next" = "$2" ] && return 0
            [ -n "${seen[$next]+set}" ] && continue
            seen[$next]=1
            queue+=("$next")
        done
    done
    return 1
}
for target in "${!folder[@]}"; do
    if [ "${folder[$target]}" = tools ] && reaches "$target" PkgConfig::Pulse; then
        echo "target $target (tools/) reaches PkgConfig::Pulse through its links"
        status=1
    fi
done
if [ "$edges" -eq 0 ] || [ "${#folder[@]}" -eq 0 ]; then
    echo "no targets or links found in $scratch: the check itself is broken"
    status=1
fi
exit $status
