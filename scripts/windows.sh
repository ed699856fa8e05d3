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


wine_environment() {
    export WINEPREFIX=${SPACEWARDEN_WINEPREFIX:-$build/wineprefix}
    export WINEDEBUG=-all
    # No Mono or Gecko installer dialogs in a new prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEPATH="$qt_prefix/bin;$(runtime_folder);/usr/$triple/lib"
    wine=/usr/lib/wine/wine64
    wineserver=/usr/lib/wine/wineserver
}

# Where the MinGW C++ runtime DLLs lie (libstdc++, libgcc).
runtime_folder() {
    dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)"
}

# Wine's services (the wineserver, explorer, services.exe) start with the
# first program and outlive it; started here, detached, they do not hold
# the output pipes of the first test, which would make each test wait.
start_wine() {
    wine_environment
    setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &
    # A new prefix is made here, before any test waits on it.
    "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

stop_wine() {
    "$wineserver" -k >/dev/null 2>&1 || true
}

build_project() {
    mkdir -p "$build"
    local options=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
                   "-DCMAKE_PREFIX_PATH=$qt_prefix;$gtest_prefix;$json_prefix"
                   -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(gcc -print-multiarch)/cmake
                   -DSPACEWARDEN_BUILD_BENCH=OFF)
    [ -n "${SPACEWARDEN_WERROR:-}" ] && options+=("-DSPACEWARDEN_WERROR=$SPACEWARDEN_WERROR")
    quiet "$build/configure.log" cmake -S "$root" -B "$build/project" "${options[@]}"
    cmake --build "$build/project" -j "$jobs"
}

# A tree of a few folders, files and hard links across folders. Each link's
# first entry in the walk's order is the same whatever order the system lists
# a folder in: a folder's files come before its subfolders.
make_fixture() {
    local at=$1
    rm -rf "$at"
    mkdir -p "$at/docs/old" "$at/media/archive" "$at/empty"
    head -c 300000 /dev/zero >"$at/media/clip.bin"
    head -c 12345 /dev/zero >"$at/docs/report.txt"
    head -c 70000 /dev/zero >"$at/docs/old/notes.txt"
    head -c 5000 /dev/zero >"$at/top.txt"
    ln "$at/media/clip.bin" "$at/media/archive/clip-link.bin"
    ln "$at/top.txt" "$at/docs/old/top-link.txt"
}

test_project() {
    start_wine
    trap stop_wine RETURN
    # Under Wine a GUI test's waits can run out on a loaded machine: a test
    # that fails is run once more before it counts as failed.
    ctest --test-dir "$build/project" --output-on-failure -j "$jobs" --timeout 300 \
        --repeat until-pass:2
    same_figures
}

# The Windows tool under Wine and the Linux tool give the same table for the
# same tree, once Wine's Z: drive is mapped back to /.
same_figures() {
    local linux_tool=${SPACEWARDEN_LINUX_TOOL:-$root/build/tools/spacewarden-scan}
    if [ ! -x "$linux_tool" ]; then
        echo "no Linux tool at $linux_tool: the figures are not compared" >&2
        return 1
    fi
    local tree=$build/fixture
    make_fixture "$tree"
    "$linux_tool" --tsv "$tree" >"$build/linux.tsv" 2>/dev/null
    "$wine" "$build/project/tools/spacewarden-scan.exe" --tsv "Z:${tree//\//\\}" 2>/dev/null </dev/null |
        sed -e 's|^Z:||' -e 's|\\|/|g' >"$build/windows.tsv"
    if ! diff -u "$build/linux.tsv" "$build/windows.tsv"; then
        echo "the Windows tool's figures differ from the Linux tool's" >&2
        return 1
    fi
    echo "same figures from both tools on $(($(wc -l <"$build/linux.tsv") - 1)) folders"
}

zip_name=spacewarden-windows-x64.zip

# What a Windows user unzips: the two programs, the Qt DLLs and plugins they
# load, the MinGW runtime and a README.
package_project() {
    local stage=$build/package/spacewarden project=$build/project
    rm -rf "$build/package" "$build/$zip_name"
    mkdir -p "$stage/platforms" "$stage/styles"
    cp "$project/src/app/spacewarden.exe" "$project/tools/spacewarden-scan.exe" "$stage/"
    cp "$qt_prefix"/bin/Qt6{Core,Gui,Widgets}.dll "$stage/"
    cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    cp "$(runtime_folder)"/{libstdc++-6.dll,libgcc_s_seh-1.dll} "/usr/$triple/lib/libwinpthread-1.dll" \
        "$stage/"
    cp "$root/docs/windows-readme.txt" "$stage/README.txt"
    "$triple-strip" "$stage"/*.exe
    (cd "$build/package" && zip -qr "$build/$zip_name" spacewarden)
    echo "wrote $build/$zip_name ($(du -k "$build/$zip_name" | cut -f1) kB)"
}

# Unzipped into a fresh folder and run in a new Wine prefix with nothing on
# its path: the tool scans the fixture, and the program starts on it, scans,
# shows the result (the README's Windows picture) and closes.
check_package() {
    local check=$build/zip-check
    rm -rf "$check"
    mkdir -p "$check"
    unzip -q "$build/$zip_name" -d "$check/unzipped"
    make_fixture "$check/fixture"
    (
        export WINEPREFIX=$check/prefix WINEPATH=""
        setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &
        "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
        "$wine" "$check/unzipped/spacewarden/spacewarden-scan.exe" --tsv \
            "Z:$(tr / '\\' <<<"$check/fixture")" </dev/null >"$check/tool.tsv" 2>/dev/null
        grep -q "fixture" "$check/tool.tsv" || { echo "the unzipped tool did not scan" >&2; exit 1; }
        SPACEWARDEN_PROGRAM="$check/unzipped/spacewarden/spacewarden.exe" \
            SPACEWARDEN_ROOT="Z:$(tr / '\\' <<<"$check/fixture")" \
            xvfb-run -a -s "-screen 0 1000x640x24" bash "$root/scripts/windows.sh" run-once \
            "$build/screenshot.png"
        "$wineserver" -k >/dev/null 2>&1 || true
    )
    echo "the unzipped program and tool ran in a new prefix"
}

# Inside a virtual display: starts the program on SPACEWARDEN_ROOT, waits for
# the scan to end (the title names the root), grabs the screen into $1 and
# closes the window as a user would; the program must end by itself. On a
# loaded machine the window of a new prefix has taken over two minutes.
run_once() {
    local out=$1
    "$wine" "$SPACEWARDEN_PROGRAM" "$SPACEWARDEN_ROOT" </dev/null >/dev/null 2>&1 &
    local program=$! deadline=$((SECONDS + 300)) window=""
    until window=$(xdotool search --onlyvisible --name '^Spacewarden - ' 2>/dev/null | head -n 1) &&
        [ -n "$window" ]; do
        ((SECONDS < deadline)) || { echo "no scanned window" >&2; kill "$program"; return 1; }
        sleep 0.5
    done
    sleep 1
    # The top folder opened, as a user would look into it.
    xdotool mousemove --window "$window" 150 77 click 1
    sleep 0.3
    xdotool key --clearmodifiers KP_Add
    sleep 1
    xdotool mousemove 999 639
    sleep 0.5
    import -window "$window" "$out"
    xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
    deadline=$((SECONDS + 30))
    while kill -0 "$program" 2>/dev/null; do
        ((SECONDS < deadline)) || { echo "the program did not close" >&2; kill "$program"; return 1; }
        sleep 0.5
    done
    wait "$program"
}

case "${1:-all}" in
deps) deps ;;
build) build_project ;;
test) test_project ;;
package)
    wine_environment
    package_project
    check_package
    ;;
run-once)
    wine_environment
    run_once "$2"
    ;;
all)
    deps
    build_project
    test_project
    wine_environment
    package_project
    check_package
    ;;
*)
    echo "usage: $0 [deps|build|test|package|all]" >&2
    exit 2
    ;;
esac
