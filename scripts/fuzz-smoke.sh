#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly from its committed seed corpus.
# Usage: fuzz-smoke.sh BUILD_DIR [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/fuzz}
seconds=${2:-5}

echo "=== fuzz smoke (${seconds} s per target) ==="
CC=clang CXX=clang++ cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMORA_WITH_QT=OFF -DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_FUZZ=ON -DPELMORA_WERROR=ON
cmake --build "${build_dir}" -j "$(nproc)"
# The targets that need Qt (the terminal widget offscreen) build in a tree of their own, only them.
qt_targets=(fuzz_terminal_widget)
CC=clang CXX=clang++ cmake -S . -B "${build_dir}-qt" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELMORA_WITH_QT=ON -DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_FUZZ=ON -DPELMORA_WERROR=ON
cmake --build "${build_dir}-qt" -j "$(nproc)" --target "${qt_targets[@]}"
shopt -s nullglob
for target in "${build_dir}"/fuzz/fuzz_* "${qt_targets[@]/#/${build_dir}-qt/fuzz/}"; do
    [ -x "${target}" ] || continue
    name=$(basename "${target}")
    corpus=$(mktemp -d)
    seeds="fuzz/corpus/${name#fuzz_}"
    [ -d "${seeds}" ] && cp -r "${seeds}/." "${corpus}/"
    log="${build_dir}/${name}.log"
    if "${target}" -max_total_time="${seconds}" -rss_limit_mb=2048 "${corpus}" >"${log}" 2>&1; then
        echo "--- ${name}: $(grep -E '^Done [0-9]+ runs' "${log}" | tail -1)"
    else
        echo "--- ${name} FAILED:"; tail -60 "${log}"; exit 1
    fi
    rm -rf "${corpus}"
done
