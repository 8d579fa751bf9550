#!/usr/bin/env bash
# Serial receive benchmark: the engine (bench/engine_reader.cpp) as one more reader of the peer kit,
# measured in the same run as the kit's raw posix reader, QSerialPort and libserialport.
# Needs scripts/install-bench-deps.sh. Usage: bench/run-serial-bench.sh [kit options, e.g. --reps 15]
# Environment: PELMORA_BENCH_KIT (the kit's folder), PELMORA_BENCH_BUILD (where to build, /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
kit=${PELMORA_BENCH_KIT:-}
if [ -z "${kit}" ]; then
    for candidate in ../shared/bench-peers ../../shared/bench-peers; do
        if [ -d "${candidate}" ]; then kit=$(cd "${candidate}" && pwd); break; fi
    done
fi
[ -d "${kit}" ] || { echo "benchmark kit not found; set PELMORA_BENCH_KIT" >&2; exit 2; }
build=${PELMORA_BENCH_BUILD:-/tmp/pelmora-serial-bench}

# The engine's libraries and its own probes, optimised, without Qt or tests.
cmake -S . -B "${build}/engine" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_WITH_QT=OFF \
    -DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_BENCH=ON > /dev/null
cmake --build "${build}/engine" -j4 --target pelmora_serial pelmora_runtime pelmora_device pelmora_store \
    pelmora_discovery pelmora_network bench_serial_memory \
    bench_serial_latency_split > /dev/null
libs="${build}/engine/serial/libpelmora_serial.a"
for room in network device store discovery runtime; do
    libs="${libs};${build}/engine/platform/${room}/libpelmora_${room}.a"
done
libs="${libs};sqlite3;udev"

# The kit, with the engine reader added the way its README describes.
cmake -S "${kit}" -B "${build}/kit" -DCMAKE_BUILD_TYPE=Release \
    -DEXTRA_READER_SOURCES="${root}/bench/engine_reader.cpp" -DEXTRA_READER_LIBS="${libs}" \
    -DCMAKE_CXX_FLAGS="-I${root}" > /dev/null
cmake --build "${build}/kit" -j4 > /dev/null

"${build}/kit/serial-bench" --out "${build}/results.md" "$@"
echo "results: ${build}/results.md" >&2

echo "=== peak RSS while streaming 1 GiB into a port"
"${build}/engine/bench/bench_serial_memory" 1024
echo "=== receive latency by hop (3000 single bytes each)"
"${build}/engine/bench/bench_serial_latency_split" 3000
