#!/usr/bin/env bash
# The long fuzz run, by hand: every libFuzzer target for SECONDS (10 minutes unless told), one after
# the other, from its committed seeds plus what earlier long runs found (kept under the build dir),
# in an optimised build with AddressSanitizer and UndefinedBehaviorSanitizer. Prints one figure line
# per target for fuzz/README.md; a crash stops the run and leaves its input in the build dir.
# Usage: fuzz-long.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-configurations.sh
seconds=${1:-600}
build_dir=${2:-build/fuzz-long}

configure_and_build "${build_dir}" "${config_fuzz_long[@]}"
while read -r name; do
    corpus="${build_dir}/corpus/${name}"
    mkdir -p "${corpus}"
    seeds="fuzz/corpus/${name#fuzz_}"
    [ -d "${seeds}" ] && cp -r "${seeds}/." "${corpus}/"
    log="${build_dir}/${name}.log"
    if ! "${build_dir}/fuzz/${name}" -max_total_time="${seconds}" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="${build_dir}/${name}-" "${corpus}" >"${log}" 2>&1; then
        echo "${name} FAILED:"; tail -60 "${log}"; exit 1
    fi
    runs=$(grep -E '^stat::number_of_executed_units' "${log}" | awk '{print $2}')
    coverage=$(grep -E '^#[0-9]+' "${log}" | tail -1 | grep -oE 'cov: [0-9]+' || true)
    echo "${name}: ${runs} runs in ${seconds} s, ${coverage}, corpus $(ls "${corpus}" | wc -l) inputs"
done <"${build_dir}/fuzz/targets.txt"
