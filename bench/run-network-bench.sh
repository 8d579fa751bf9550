#!/usr/bin/env bash
# Network port benchmark: the engine reading a pty through ser2net on 127.0.0.1 (rfc2217://) beside
# the same engine reading a pty directly, in one run. Needs ser2net (scripts/install-deps.sh).
# Usage: bench/run-network-bench.sh [MiB per round, default 64] [rounds, default 5]
# Environment: PELMORA_BENCH_BUILD (where to build, default /tmp/pelmora-network-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PELMORA_BENCH_BUILD:-/tmp/pelmora-network-bench}
cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_WITH_QT=OFF \
    -DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_BENCH=ON > /dev/null
cmake --build "${build}" -j6 --target bench_network > /dev/null
"${build}/bench/bench_network" "$@"
