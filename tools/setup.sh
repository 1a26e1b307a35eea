#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the tuner need.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
    cmake g++ make pkg-config clang-format
    qt6-base-dev qt6-svg-dev libsndfile1-dev libpulse-dev
    libgtest-dev libgmock-dev
    fonts-liberation2
    pulseaudio pulseaudio-utils
    pipewire pipewire-pulse wireplumber dbus-daemon
    clang libclang-rt-14-dev
    xvfb xauth xdotool x11-utils openbox libxtst-dev
    desktop-file-utils appstream man-db groff-base lintian dpkg-dev file
    adwaita-qt6 at-spi2-core libglib2.0-bin
    libfftw3-dev libaubio-dev
    fluidsynth fluid-soundfont-gm timgm6mb-soundfont
    timidity freepats musescore-general-soundfont-small csound-soundfont fluidr3mono-gm-soundfont
    qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
