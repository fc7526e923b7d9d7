#!/usr/bin/env bash
# Windows suite: cross-builds nivora.clap for Windows x86-64 with mingw-w64 (the DLL that ships:
# a release build with the real editor document) and the Windows test executables, checks that
# the DLL exports clap_entry alone and imports system DLLs only, and runs the tests under Wine.
# Prints "N passed, N failed" as its last line.
#
# Wine gets a prefix of its own below the build folder, the null graphics driver (no window ever
# reaches a display), and its services started with stdio on /dev/null before ctest runs:
# started by the first test instead, they would inherit ctest's pipes and keep the run waiting.
#
# Environment: NIVORA_BUILD_DIR (the main build; this one goes below it unless
# NIVORA_WINDOWS_DIR says otherwise), NIVORA_JOBS.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${NIVORA_BUILD_DIR:-$root/build}
jobs=${NIVORA_JOBS:-2}
dir=${NIVORA_WINDOWS_DIR:-$build/windows}
start=$(date +%s)

# The executables ctest runs here, one ctest entry each (see tests/CMakeLists.txt).
tests=(integration_test integration_state_test global_data_test input_test windows_test windows_presets_test
    windows_editor_test windows_webview2_test preset_order_test preset_files_test presets_test)
checks=(windows_dll_exports_and_imports)

passed=0
failed=0
finish() {
    [ -n "${WINEPREFIX:-}" ] && command -v wineserver >/dev/null 2>&1 && wineserver -k >/dev/null 2>&1
    echo "windows: $(( $(date +%s) - start )) s in all"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
    exit $?
}
step() { echo "-- $1 ($(( $(date +%s) - start )) s)"; }

step "tools"
missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null 2>&1 || missing+=(wine)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
    export DEBIAN_FRONTEND=noninteractive
    if ! { $sudo_cmd apt-get update -qq && $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }; then
        echo "could not install ${missing[*]}"
        failed=1
        finish
    fi
fi

# The optimisation of the Linux build (-O2; GCC 12 at -O3 warns falsely about std::string
# copies), without its debug information, which would only slow the links down.
step "configure and build"
mkdir -p "$dir"
if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DNIVORA_WERROR=ON -DNIVORA_BUILD_BENCH=OFF >"$dir/configure.log" 2>&1; then
    tail -40 "$dir/configure.log"
    echo "configure failed"
    failed=1
    finish
fi
if ! cmake --build "$dir" -j "$jobs" --target nivora "${tests[@]}" wine_desktop_holder >"$dir/build.log" 2>&1; then
    grep -E -B2 -A12 "error|FAILED" "$dir/build.log" | head -80
    echo "build failed"
    failed=1
    finish
fi

step "Wine prefix"
export WINEPREFIX=$dir/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko installer (nothing here needs .NET or Wine's HTML engine), no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 # a server an interrupted run of this prefix left behind
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot -i </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
# Once more from the start: a new prefix's first boot opened the desktop with the default driver,
# which fails without a display, before the null driver was chosen.
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
# The desktop, opened and held by a program of ours with stdio on /dev/null (see
# tests/windows/wine_desktop_holder.cpp); wineserver -k ends it.
ready=$dir/wine-desktop-up
rm -f "$ready"
wine "$dir/tests/windows/wine_desktop_holder.exe" "$ready" </dev/null >/dev/null 2>&1 &
for _ in $(seq 1 300); do
    [ -e "$ready" ] && break
    sleep 0.1
done
[ -e "$ready" ] || echo "Wine's desktop did not come up; tests may run slowly"

step "ctest under Wine"
names=$(printf '%s|' "${tests[@]}" "${checks[@]}")
names=${names%|}
log=$dir/ctest.log
ctest --test-dir "$dir" --timeout 120 --output-on-failure -R "^($names)\$" >"$log" 2>&1
grep -E "^ *[0-9]+/[0-9]+ Test" "$log"
grep -E -A60 "\*\*\*Failed|\*\*\*Timeout|Exception|Not Run" "$log" | grep -v "^ *[0-9]+/[0-9]+ Test" | head -120
total=$(sed -nE 's/.*tests failed out of ([0-9]+).*/\1/p' "$log" | tail -1)
bad=$(sed -nE 's/.* ([0-9]+) tests failed out of.*/\1/p' "$log" | tail -1)
expected=$(( ${#tests[@]} + ${#checks[@]} ))
if [ -z "$total" ]; then
    tail -20 "$log"
    echo "ctest reported nothing"
    failed=$((failed + 1))
else
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    # A test that was never registered would otherwise go unnoticed.
    if [ "$total" -ne "$expected" ]; then
        echo "expected $expected tests, ctest ran $total"
        failed=$((failed + 1))
    fi
fi
finish
