#!/usr/bin/env bash
# A prompt answered by a script, Pelmora (headless and in its window under Xvfb) beside minicom's
# runscript: builds a Release Pelmora, then runs prompt_bench.py.
# Usage: bench/run-prompt-bench.sh [--rounds N] [--pause-ms MS]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build/bench}
cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF \
    -DPELMORA_BUILD_BENCH=ON > /dev/null
cmake --build "${build_dir}" --target pelmora > /dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/prompt_bench.py --program "${build_dir}/app/pelmora" "$@"
