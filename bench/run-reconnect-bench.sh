#!/usr/bin/env bash
# Reconnect after a lost line, Pelmora beside tio: builds a Release Pelmora, then runs
# reconnect_bench.py (as root: it makes device nodes in /dev).
# Usage: bench/run-reconnect-bench.sh [--rounds N] [--wait SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build/bench}
cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF \
    -DPELMORA_BUILD_BENCH=ON > /dev/null
cmake --build "${build_dir}" --target pelmora > /dev/null
python3 bench/reconnect_bench.py --program "${build_dir}/app/pelmora" "$@"
