#!/usr/bin/env bash
# Sanitizer suite: clang 14 builds of the unit and integration tests with AddressSanitizer +
# UndefinedBehaviorSanitizer (and libFuzzer's instrumentation) and with ThreadSanitizer, their
# ctest runs, then a bounded libFuzzer run of every fuzz target in the ASan build. Only test
# targets are built (no benchmarks, the editor document's placeholder page), through ccache.
# Prints "N passed, N failed" over all of it as its last line.
#
# Environment: NIVORA_BUILD_DIR (the main build; the sanitizer builds go below it unless
# NIVORA_ASAN_DIR / NIVORA_TSAN_DIR say otherwise), NIVORA_JOBS, NIVORA_FUZZ_SECONDS (per
# target, default 10), NIVORA_SANITIZERS ("address thread" by default).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${NIVORA_BUILD_DIR:-$root/build}
jobs=${NIVORA_JOBS:-2}
fuzz_seconds=${NIVORA_FUZZ_SECONDS:-10}
sanitizers=${NIVORA_SANITIZERS:-address thread}
asan_dir=${NIVORA_ASAN_DIR:-$build/sanitize-address}
tsan_dir=${NIVORA_TSAN_DIR:-$build/sanitize-thread}

passed=0
failed=0
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
    exit $?
}
elapsed() { echo "$(( $(date +%s) - $1 )) s"; }

# Any report fails the test that caused it. Leak checking stays on; reports name their frames.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# build <dir> <sanitizer> <extra cmake args...>: configure and build; 0 on success.
build() {
    local dir=$1 sanitizer=$2
    shift 2
    mkdir -p "$dir"
    rm -f "$dir/build.log"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DNIVORA_SANITIZE="$sanitizer" -DNIVORA_WERROR=ON \
        -DNIVORA_BUILD_BENCH=OFF -DNIVORA_BUILD_UI=OFF "$@" >"$dir/configure.log" 2>&1 \
        && cmake --build "$dir" -j "$jobs" -- -k 0 >"$dir/build.log" 2>&1
}

# run_ctest <name> <dir> <log> <ctest selection...>: adds the run's counts.
run_ctest() {
    local name=$1 dir=$2 log=$3 total bad
    shift 3
    ctest --test-dir "$dir" -j "$jobs" --timeout 600 --output-on-failure "$@" >"$log" 2>&1
    grep -E "(Failed|Timeout|Exception|Not Run)" "$log" | grep -E "^ *[0-9]+/[0-9]+ Test" || true
    grep -E -A40 "(ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|WARNING: ThreadSanitizer)" "$log" | head -80
    total=$(sed -nE 's/.*tests failed out of ([0-9]+).*/\1/p' "$log" | tail -1)
    bad=$(sed -nE 's/.* ([0-9]+) tests failed out of.*/\1/p' "$log" | tail -1)
    if [ -z "$total" ] && grep -q "No tests were found" "$log"; then
        echo "$name: no tests"
        return
    elif [ -z "$total" ]; then
        echo "$name: ctest reported nothing"
        tail -20 "$log"
        failed=$((failed + 1))
        return
    fi
    echo "$name: $((total - bad)) of $total tests passed"
    passed=$((passed + total - bad))
    failed=$((failed + bad))
}

# The sanitized plug-in differs from the shipped one by design (it shares libstdc++ and leaves
# sanitizer symbols to the executable), so its binary check runs in the plain build only. The
# editor end-to-end tests need the real editor document, which these builds leave out.
common_exclude='^(plugin_binary_exports_only_clap_entry$|editor_program_needs_only_the_c_library$|EditorEndToEnd\.)'
# Tests that run real GTK and WebKit (the Linux web view, the editor's X11 input, GTK menus, the
# editor program).
gui_tests='^(LinuxWebView|X11Input|GtkMenu|EditorProcessTest|EditorProgramStart)'

for sanitizer in $sanitizers; do
    start=$(date +%s)
    case $sanitizer in
    address)
        echo "-- AddressSanitizer + UndefinedBehaviorSanitizer build (with fuzzing instrumentation)"
        dir=$asan_dir
        extra=(-DNIVORA_FUZZ=ON)
        exclude="$common_exclude|$gui_tests"
        ;;
    thread)
        echo "-- ThreadSanitizer build"
        dir=$tsan_dir
        extra=()
        # Real GTK/WebKit is left to the ASan build: uninstrumented GLib threads give TSan
        # nothing but noise. The executables cmake/Sanitizers.cmake leaves out of this build
        # appear as "<name>_NOT_BUILT"; a target that fails to build fails the build step.
        exclude="$common_exclude|$gui_tests|_NOT_BUILT\$"
        ;;
    *)
        echo "unknown sanitizer $sanitizer"
        failed=$((failed + 1))
        continue
        ;;
    esac
    # A target that fails to build fails the run; every test that did build still runs.
    if ! build "$dir" "$sanitizer" "${extra[@]}"; then
        if [ ! -f "$dir/build.log" ]; then
            tail -40 "$dir/configure.log"
            echo "$sanitizer: configure failed"
            failed=$((failed + 1))
            continue
        fi
        grep -E -A12 "^FAILED:" "$dir/build.log" | grep -v "^\[" | head -60
        echo "$sanitizer: build failed"
        failed=$((failed + 1))
    fi
    echo "$sanitizer: built in $(elapsed "$start")"
    start=$(date +%s)
    run_ctest "$sanitizer" "$dir" "$dir/ctest.log" -E "$exclude"
    if [ "$sanitizer" = address ]; then
        # LeakSanitizer cannot stop WebKit's threads at exit (its tracer crashes), and GTK and
        # WebKit keep process-lifetime allocations anyway: these run without the leak check.
        ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 \
            run_ctest "$sanitizer, real GTK/WebKit" "$dir" "$dir/ctest-gui.log" -R "$gui_tests" -E "$common_exclude"
    fi
    echo "$sanitizer: tests ran in $(elapsed "$start")"

    if [ "$sanitizer" = address ]; then
        # Bounded fuzzing: new inputs go to a working corpus in the build, never into the
        # committed seeds; a crash, leak, timeout or more than 512 MB fails the target.
        start=$(date +%s)
        for fuzzer in "$dir"/tests/fuzz/*_fuzz; do
            [ -x "$fuzzer" ] || continue
            name=$(basename "$fuzzer" _fuzz)
            work=$dir/fuzz-work/$name
            mkdir -p "$work/corpus" "$work/artifacts"
            if "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=512 -timeout=10 \
                -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
                "$work/corpus" "$root/tests/fuzz/corpus/$name" >"$work/fuzz.log" 2>&1; then
                echo "fuzz $name: clean, $(grep -E '^stat::number_of_executed_units' "$work/fuzz.log" | awk '{print $2}') runs" \
                    "in ${fuzz_seconds} s, $(grep -oE 'cov: [0-9]+' "$work/fuzz.log" | tail -1)"
                passed=$((passed + 1))
            else
                echo "fuzz $name: FINDING (input in $work/artifacts)"
                grep -E -A30 "(ERROR:|runtime error:|fuzz check failed|ALARM|out-of-memory)" "$work/fuzz.log" | head -50
                failed=$((failed + 1))
            fi
        done
        echo "fuzzing took $(elapsed "$start")"
    fi
done
finish
