#!/usr/bin/env bash
# Runs vttest through the steps of vttest-steps.txt in our xterm emulation (vttest_host) and
# compares each screen with the one xterm 379 showed for the same keys (xterm-379/, made by
# xterm-screens.sh). Prints one line per screen and the differing lines of each that differs.
#     bash compare-vttest.sh [BUILD_DIR] [OUTDIR]     # default build/dev, a temporary folder
# Needs vttest (bash scripts/install-bench-deps.sh) and a build with the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/dev}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
"$build/tests/terminal/vttest/vttest_host" "$here/vttest-steps.txt" "$out"
same=0
differ=0
for reference in "$here"/xterm-379/[0-9]*.txt; do
    name=$(basename "$reference")
    if cmp -s "$reference" "$out/$name"; then
        same=$((same + 1))
        echo "$name same"
    else
        differ=$((differ + 1))
        echo "$name differs:"
        diff "$reference" "$out/$name" | head -20 || true
    fi
done
echo "$same screens the same, $differ differ (ours in $out)"
