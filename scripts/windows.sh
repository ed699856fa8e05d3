#!/usr/bin/env bash
# Builds Spacewarden for 64-bit Windows on this Debian machine and tests it
# under Wine:
#   bash scripts/windows.sh [deps|build|test|package|all]   (all when none)
#   deps     the cross compiler and Wine, GoogleTest, nlohmann-json and Qt 6
#            for Windows, cross-built into the cache folder; kept when present
#   build    the project in build-windows/ (program, tool, tests)
#   test     ctest under Wine, one start-scan-close run of spacewarden.exe
#   package  build-windows/spacewarden-windows-x64.zip, then checked by
#            unzipping it into a fresh folder and running it in a new prefix
# SPACEWARDEN_WINDOWS_CACHE chooses the cache folder (default
# ~/.cache/spacewarden-windows); the cross-built Qt takes about a quarter of
# an hour on 15 cores, once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cache=${SPACEWARDEN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/spacewarden-windows}
build=$root/build-windows
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
qt_prefix=$cache/qt6
gtest_prefix=$cache/googletest
json_prefix=$cache/nlohmann-json
jobs=${SPACEWARDEN_JOBS:-$(nproc)}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Runs a long step with its log kept in a file, shown only when it fails.
quiet() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "failed: $* (log: $log)" >&2
        exit 1
    fi
}

install_packages() {
    local missing=() p
    for p in g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev unzip zip; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        $sudo apt-get update
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
            --no-install-recommends "${missing[@]}"
    fi
}

# apt-get source needs a deb-src entry: the Debian source already configured
# gets one, nothing else is added.
enable_sources() {
    if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
        return
    fi
    local list=/etc/apt/sources.list.d/debian.sources
    if [ -f "$list" ]; then
        sed 's/^Types:.*/Types: deb-src/' "$list" | $sudo tee /etc/apt/sources.list.d/spacewarden-src.sources >/dev/null
    else
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            $sudo tee /etc/apt/sources.list.d/spacewarden-src.list >/dev/null
    fi
    $sudo apt-get update
}

build_json() {
    [ -f "$json_prefix/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ] && return
    # Header-only: the headers and the package files, moved to a prefix of
    # their own so that the cross build sees them and not the rest of /usr.
    mkdir -p "$json_prefix/include" "$json_prefix/share/cmake"
    cp -r /usr/include/nlohmann "$json_prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$json_prefix/share/cmake/"
}

build_gtest() {
    [ -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return
    local dir=$cache/googletest-build
    rm -rf "$dir"
    quiet "$cache/googletest.log" cmake -S /usr/src/googletest -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
    quiet "$cache/googletest.log" cmake --build "$dir" --target install -j "$jobs"
    rm -rf "$dir"
}

build_qt() {
    [ -f "$qt_prefix/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ] && return
    enable_sources
    local src=$cache/qt-source dir=$cache/qt-build
    if [ ! -d "$src/qtbase" ]; then
        rm -rf "$src"
        mkdir -p "$src"
        (cd "$src" && quiet "$cache/qt-source.log" apt-get source qt6-base)
        mv "$src"/qt6-base-*/ "$src/qtbase"
    fi
    rm -rf "$dir"
    # Only what the program uses: Core, Gui, Widgets, Test and the Windows
    # platform plugin. Debian's source has no wintab.h, hence no tablet events.
    # The host Qt of the same release gives moc, rcc and uic.
    quiet "$cache/qt-configure.log" cmake -S "$src/qtbase" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(gcc -print-multiarch)/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_tabletevent=OFF -DINPUT_opengl=no \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
        -DFEATURE_testlib=ON -DFEATURE_widgets=ON
    quiet "$cache/qt-build.log" nice -n 10 cmake --build "$dir" -j "$jobs"
    quiet "$cache/qt-install.log" cmake --install "$dir"
    rm -rf "$dir"
}

deps() {
    install_packages
    mkdir -p "$cache"
    build_json
    build_gtest
    build_qt
}

deps "$@"
