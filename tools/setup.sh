#!/usr/bin/env bash
# Installs the Debian packages the tuner needs, one list per purpose:
#   setup.sh run    building it, running it and packaging it (tools/run.sh; the default)
#   setup.sh test   that and what the tests and benches need (tools/test.sh)
# Does nothing when they are all there already.
set -euo pipefail
purpose=${1:-run}

run_packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-svg-dev libsndfile1-dev libpulse-dev libfftw3-dev
    qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools qt6-translations-l10n
    fonts-liberation2
    dpkg-dev file
)
# Private sound servers, X servers and desktop services for the tests, the validators and
# linters for the desktop files and the package, clang for the fuzzer and its sanitizer
# runtime, and the baselines and material of the benches (aubio, sound fonts).
test_packages=(
    clang-format
    libgtest-dev libgmock-dev
    pulseaudio pulseaudio-utils
    pipewire pipewire-pulse wireplumber dbus-daemon
    clang libclang-rt-14-dev
    xvfb xauth xdotool x11-utils openbox libxtst-dev
    desktop-file-utils appstream man-db groff-base lintian
    adwaita-qt6 at-spi2-core libglib2.0-bin
    libaubio-dev
    fluidsynth fluid-soundfont-gm timgm6mb-soundfont
    timidity freepats musescore-general-soundfont-small csound-soundfont fluidr3mono-gm-soundfont
)

case $purpose in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: setup.sh [run|test]" >&2
        exit 2
        ;;
esac

# One query for all: run.sh starts the program through here, and a query a package took
# seconds on a loaded machine.
declare -A installed=()
while read -r name status; do
    [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [ -n "${installed[$p]+set}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
