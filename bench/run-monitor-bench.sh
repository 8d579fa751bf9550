#!/usr/bin/env bash
# Traffic monitor benchmark in a real X window (Xvfb): the add cost, the notation switch of a full
# monitor, then 60 s of traffic over a pty pair, received, sent, and both at once.
# Usage: bench/run-monitor-bench.sh [seconds]. Environment: PELMORA_BENCH_BUILD (default /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${PELMORA_BENCH_BUILD:-/tmp/pelmora-monitor-bench}
cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
    -DPELMORA_BUILD_TESTS=OFF > /dev/null
cmake --build "${build}" -j6 --target bench_monitor > /dev/null
run() { xvfb-run -a -s "-screen 0 1280x1024x24" "${build}/bench/bench_monitor" "$@"; }
run --mode add
run --mode switch
run --mode traffic --seconds "${seconds}" --rx-rate 2000 --shot "${build}/traffic-received.png"
run --mode traffic --seconds "${seconds}" --rx-rate 0 --tx-rate 2000
run --mode traffic --seconds "${seconds}" --rx-rate 2000 --tx-rate 2000 --shot "${build}/traffic-both.png"
