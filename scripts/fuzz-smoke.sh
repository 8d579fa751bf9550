#!/usr/bin/env bash
# Runs every libFuzzer target briefly from its committed seed corpus. The targets are the ones
# fuzz/CMakeLists.txt declares (pelmora_add_fuzzer writes their list into the build); a build dir
# that is not configured yet is configured as CI's clang build.
# Usage: fuzz-smoke.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-configurations.sh
build_dir=${1:-build/clang}
seconds=${2:-5}

echo "=== fuzz smoke (${seconds} s per target) ==="
if [ -f "${build_dir}/CMakeCache.txt" ]; then
    cmake --build "${build_dir}" -j "$(nproc)"
else
    configure_and_build "${build_dir}" "${config_clang[@]}"
fi
targets_file="${build_dir}/fuzz/targets.txt"
[ -s "${targets_file}" ] || { echo "no fuzz targets listed in ${targets_file}"; exit 1; }
while read -r name; do
    target="${build_dir}/fuzz/${name}"
    [ -x "${target}" ] || { echo "--- ${name} FAILED: not built"; exit 1; }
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
done <"${targets_file}"
