#!/usr/bin/env bash
# Cross-builds the tuner for 64-bit Windows on Debian: Qt, libsndfile and FFTW from Debian's own
# source packages (built once into a cache outside the clone, keyed by version and options),
# then the program, the tone tool and the test binaries, the installer and a portable zip.
#
#   bash tools/build-windows.sh [BUILD_DIR]      (default: build-windows)
#
# TUNER_WINDOWS_CACHE moves the cache (default ${XDG_CACHE_HOME:-~/.cache}/guitar-tuner-windows);
# TUNER_WINDOWS_JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Absolute: the build's own commands run from its subfolders.
build=$(realpath -m "${1:-$root/build-windows}")
cache=${TUNER_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/guitar-tuner-windows}
jobs=${TUNER_WINDOWS_JOBS:-$(nproc)}
toolchain=$root/tools/windows/mingw-w64-x86_64.cmake

# The test set: the build makes the Windows tests too, and they run under Wine on Xvfb.
bash "$root/tools/setup.sh" test
bash "$root/tools/windows/setup-windows.sh"

step() { printf '== %s\n' "$*"; }

# Two builds on one machine (two clones, or CI beside a developer) share the cache: the second
# waits here while the first fills it, then finds it complete.
mkdir -p "$cache"
exec {cache_lock}>"$cache/.lock"
flock "$cache_lock"

seconds() { date +%s; }

# Debian's source packages through an apt configuration of our own: the machine's sources
# and package lists stay as they are.
apt_private=$cache/apt
fetch_source() { # package version → folder with the unpacked, patched source
    local package=$1 version=$2 into=$cache/src/$1-$2
    if [ ! -f "$into/.complete" ]; then
        mkdir -p "$apt_private/lists/partial" "$into.tmp"
        local list=$apt_private/sources.list
        {
            echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main"
            echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main"
            echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main"
        } >"$list"
        local apt=(apt-get -q -o Dir::Etc::SourceList="$list" -o Dir::Etc::SourceParts=/dev/null
            -o Dir::State::Lists="$apt_private/lists" -o Dir::Cache::pkgcache=""
            -o Dir::Cache::srcpkgcache="" -o APT::Sandbox::User=root)
        [ -f "$apt_private/lists/.updated" ] || { "${apt[@]}" update >/dev/null && touch "$apt_private/lists/.updated"; }
        rm -rf "$into.tmp" && mkdir -p "$into.tmp"
        (cd "$into.tmp" && "${apt[@]}" source "$package=$version" >/dev/null)
        local unpacked
        unpacked=$(find "$into.tmp" -mindepth 1 -maxdepth 1 -type d | head -1)
        rm -rf "$into" && mv "$unpacked" "$into" && rm -rf "$into.tmp"
        touch "$into/.complete"
    fi
    printf '%s\n' "$into"
}

# One prefix per library, named by its version and a hash of the options and the compiler it
# is built with, so a change of any builds afresh and the old one is left for `rm -rf`.
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
key() { printf '%s\n' "$@" "$compiler" | sha256sum | cut -c1-12; }

build_cmake_package() { # name source prefix cmake-options...
    local name=$1 src=$2 prefix=$3
    shift 3
    [ -f "$prefix/.complete" ] && return 0
    local work=$cache/build/$(basename "$prefix") start
    start=$(seconds)
    step "Building $name for Windows into $prefix"
    rm -rf "$work" "$prefix" && mkdir -p "$cache/build"
    cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$work.log" 2>&1 \
        || { tail -40 "$work.log" >&2; exit 1; }
    cmake --build "$work" -j "$jobs" >>"$work.log" 2>&1 || { tail -60 "$work.log" >&2; exit 1; }
    cmake --install "$work" >>"$work.log" 2>&1 || { tail -40 "$work.log" >&2; exit 1; }
    rm -rf "$work"
    touch "$prefix/.complete"
    step "$name built in $(($(seconds) - start)) s"
}

# Qt: the same release as the host tools (moc, rcc, uic) that cross-building it uses.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_options=(
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON
    # Debian's source lacks the Wacom tablet headers; the Windows platform plugin needs OpenGL.
    -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON
    # Only Core, Gui, Widgets and Test are used.
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
)
qt_prefix=$cache/qt-$qt_version-$(key "$qt_version" "${qt_options[@]}")
if [ ! -f "$qt_prefix/.complete" ]; then
    qt_src=$(fetch_source qt6-base "$qt_version")
    build_cmake_package Qt "$qt_src" "$qt_prefix" "${qt_options[@]}"
fi

sndfile_version=$(dpkg-query -W -f='${Version}' libsndfile1-dev)
sndfile_options=(
    -DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
    -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_PKGCONFIG_MODULE=ON
)
sndfile_prefix=$cache/sndfile-$sndfile_version-$(key "$sndfile_version" "${sndfile_options[@]}")
if [ ! -f "$sndfile_prefix/.complete" ]; then
    sndfile_src=$(fetch_source libsndfile "$sndfile_version")
    build_cmake_package libsndfile "$sndfile_src" "$sndfile_prefix" "${sndfile_options[@]}"
fi

fftw_version=$(dpkg-query -W -f='${Version}' libfftw3-dev)
fftw_options=(
    -DBUILD_SHARED_LIBS=OFF -DENABLE_FLOAT=ON -DBUILD_TESTS=OFF -DENABLE_THREADS=OFF
    -DENABLE_SSE=ON -DENABLE_SSE2=ON -DENABLE_AVX=ON -DENABLE_AVX2=ON
    # MinGW has no posix_memalign or memalign: FFTW aligns its buffers itself.
    -DCMAKE_C_FLAGS=-DWITH_OUR_MALLOC
)
fftw_prefix=$cache/fftw-$fftw_version-$(key "$fftw_version" "${fftw_options[@]}")
if [ ! -f "$fftw_prefix/.complete" ]; then
    fftw_src=$(fetch_source fftw3 "$fftw_version")
    build_cmake_package FFTW "$fftw_src" "$fftw_prefix" "${fftw_options[@]}"
fi

# GoogleTest from Debian's libgtest-dev, which ships its source for this.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_options=(-DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF)
gtest_prefix=$cache/googletest-$gtest_version-$(key "$gtest_version" "${gtest_options[@]}")
build_cmake_package GoogleTest /usr/src/googletest "$gtest_prefix" "${gtest_options[@]}"

flock -u "$cache_lock"

# The program, the tone tool and the tests, run through Wine where the build runs them (the
# standard tones, the tests' discovery) and by CTest.
prefixes="$qt_prefix;$sndfile_prefix;$fftw_prefix;$gtest_prefix"
mkdir -p "$build"
emulator=$build/wine-run.sh
mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
# Wine takes its user locale, and with it the ANSI and OEM code pages, from LANG, and falls
# back to English when the C library has no such locale, as a Debian machine by default has
# none: the two the tests run in are built into the build's own folder, found by LOCPATH.
locales=$build/locale
for locale in ru_RU en_US; do
    if [ ! -f "$locales/$locale.UTF-8/LC_CTYPE" ]; then
        mkdir -p "$locales"
        localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8"
    fi
done
cat >"$emulator" <<WRAPPER
#!/usr/bin/env bash
# Runs a Windows program of this build under Wine, in the build's own prefix (one per
# language), with Qt's and the compiler's DLLs found where the build has them. Written by
# tools/build-windows.sh.
# A Russian Windows by default, as the program's users have; TUNER_WINE_LANG=en_US.UTF-8 for
# an English one. Wine passes no QT_ variable on to Windows programs, so Qt finds its
# plugins by its own prefix.
lang=\${TUNER_WINE_LANG:-ru_RU.UTF-8}
unset LC_ALL LC_MESSAGES LANGUAGE
export WINEPREFIX=\${TUNER_WINEPREFIX:-$build/wine-prefix-\${lang%%.*}}
export WINEDEBUG=\${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPATH="$qt_prefix/bin;$mingw_runtime;/usr/x86_64-w64-mingw32/lib"
# Given to Wine alone: this shell cannot find the locale before LOCPATH is in its environment.
exec env LOCPATH="$locales" LANG="\$lang" bash "$root/tools/windows/wine-exec.sh" "\$@"
WRAPPER
chmod +x "$emulator"

step "Cross-building the tuner into $build"
start=$(seconds)
TUNER_WINDOWS_PREFIX="$prefixes" \
    PKG_CONFIG_LIBDIR="$sndfile_prefix/lib/pkgconfig:$fftw_prefix/lib/pkgconfig" \
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$prefixes" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" >"$build/configure.log" 2>&1 \
    || { tail -40 "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs"
(cd "$build" && cpack -G "NSIS;ZIP" >cpack.log 2>&1) || { tail -40 "$build/cpack.log" >&2; exit 1; }
step "Program, tests and packages built in $(($(seconds) - start)) s: $(ls "$build"/*.exe "$build"/*.zip 2>/dev/null | xargs -n1 basename | tr '\n' ' ')"
