#!/usr/bin/env bash
# UI suite: installs the editor's node modules when needed, builds the editor document, runs
# the Vitest unit tests and the browser tests (Debian's Chromium), and prints as its last line
# "N passed, N failed" over all of them.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
ui=$root/ui
build=${NIVORA_BUILD_DIR:-$root/build}
export NIVORA_BUILD_DIR=$build
work=$build/ui-suite
mkdir -p "$work"

passed=0
failed=0
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
    exit $?
}

echo "-- building the editor document (npm ci first when needed)"
if ! cmake -DUI_DIR="$ui" -DOUT_DIR="$work/dist" -P "$ui/cmake/build_document.cmake"; then
    echo "editor document build failed"
    failed=1
    finish
fi
cd "$ui" || finish
export NIVORA_UI_DOCUMENT=$work/dist/index.html

# The embedded document must not depend on where or when it was built.
echo "-- reproducible build"
if cmake -DUI_DIR="$ui" -DOUT_DIR="$work/dist-again" -P "$ui/cmake/build_document.cmake" \
    && cmp -s "$work/dist/index.html" "$work/dist-again/index.html"; then
    echo "reproducible: identical output"
    passed=$((passed + 1))
else
    echo "reproducible: FAILED, a second build differs"
    failed=$((failed + 1))
fi

echo "-- type check"
if node node_modules/vue-tsc/bin/vue-tsc.js --noEmit -p tsconfig.json; then
    echo "type check: clean"
    passed=$((passed + 1))
else
    echo "type check: FAILED"
    failed=$((failed + 1))
fi

# run_vitest <name> <config>: adds the run's counts; a run that reports nothing counts as one failure.
run_vitest() {
    local name=$1 config=$2 report=$work/$1.json counts
    rm -f "$report"
    echo "-- $name"
    node node_modules/vitest/vitest.mjs run --config "$config" --reporter=default --reporter=json --outputFile="$report"
    counts=$(node -e '
        const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
        // A file that failed to load has no tests but must still count.
        const broken = r.testResults.filter((f) => f.status === "failed" && f.assertionResults.length === 0).length;
        console.log(r.numPassedTests, r.numFailedTests + broken);
    ' "$report" 2>/dev/null)
    if [ -z "$counts" ]; then
        failed=$((failed + 1))
        return
    fi
    passed=$((passed + ${counts% *}))
    failed=$((failed + ${counts#* }))
}

run_vitest unit vitest.config.ts
run_vitest browser vitest.e2e.config.ts
finish
