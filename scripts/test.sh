#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh) and runs every test; then the checks
# that keep the tree sound beyond one build:
#   build-release  Release with warnings as errors (other optimisation, other
#                  warnings), everything built, the tests run;
#   build-asan     the Qt-free test programs under AddressSanitizer + UBSan;
#   build-tsan     the same under ThreadSanitizer, the scan tests repeated to
#                  catch races that one run would miss;
#   build-windows  the Windows build (scripts/windows.sh): cross-built with
#                  mingw-w64, its tests run under Wine, the figures compared
#                  with the Linux tool's, the zip checked in a new prefix.
#                  Qt for Windows is built once into SPACEWARDEN_WINDOWS_CACHE.
# CI runs exactly this (.ci/run). For a quick run during work, use
# `ctest --test-dir build` after a build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Each stage's end, with the time since the start, so that a log says
# where a run's time went.
stage_done() { echo "test.sh: $1 done at $((SECONDS / 60)) min $((SECONDS % 60)) s"; }

bash scripts/setup.sh
ctest --test-dir build --output-on-failure -j "$jobs"
stage_done "the build and its tests"

# Configures a build folder quietly (the report only on failure).
configure() {
    local dir=$1 log
    shift
    log=$(mktemp)
    if ! cmake -S . -B "$dir" -G Ninja "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        exit 1
    fi
    rm -f "$log"
}

configure build-release -DCMAKE_BUILD_TYPE=Release -DSPACEWARDEN_WERROR=ON
cmake --build build-release
ctest --test-dir build-release --output-on-failure -j "$jobs"
stage_done "the Release build"

# The sanitizer builds leave out Qt: its own code is not built for them.
sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPACEWARDEN_BUILD_GUI=OFF
           -DSPACEWARDEN_BUILD_BENCH=OFF -DSPACEWARDEN_WERROR=ON)
# UBSan's vptr check tests whether memory is readable through a pipe, so in
# the tests that run the tool with only a handful of descriptors it takes
# sound objects for broken ones; the other undefined-behaviour checks stay.
configure build-asan "${sanitized[@]}" \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
stage_done "AddressSanitizer"

configure build-tsan "${sanitized[@]}" "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer"
cmake --build build-tsan
# ThreadSanitizer cannot map its shadow memory under the widest address
# randomisation of recent kernels; setarch -R runs the tests without it.
tsan=()
setarch "$(uname -m)" -R true 2>/dev/null && tsan=(setarch "$(uname -m)" -R)
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
"${tsan[@]}" ctest --test-dir build-tsan --output-on-failure -j "$jobs"
"${tsan[@]}" build-tsan/tests/scan/test_scan --gtest_repeat=10 --gtest_brief=1
stage_done "ThreadSanitizer"

SPACEWARDEN_JOBS=$jobs bash scripts/windows.sh all
stage_done "the Windows stage"
