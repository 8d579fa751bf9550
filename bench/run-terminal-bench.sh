#!/usr/bin/env bash
# Terminal benchmark: throughput of the terminal model and libvterm on the full corpus, then
# instructions per byte of each side under callgrind on the first MiB of every file (a prefix of
# the same stream); then, under Xvfb, the terminal widget's instructions per received byte without
# and with the keyboard focus (its writes counted, as the port hands it blocks).
# Usage: bench/run-terminal-bench.sh [CORPUS_DIR [BUILD_DIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${1:-/tmp/pelmora-corpus}
build_dir=${2:-build/bench}
# The corpus generator sits beside the repository (or beside the folder of its worktrees).
generator=${PELMORA_CORPUS_GENERATOR:-}
if [ -z "${generator}" ]; then
    for candidate in ../shared/corpus/make_corpus.py ../../shared/corpus/make_corpus.py; do
        [ -f "${candidate}" ] && generator=${candidate} && break
    done
fi
callgrind_bytes=1048576

paths=()
for name in plain mixed dense binary; do paths+=("${corpus}/${name}.vt"); done
if [ ! -f "${corpus}/plain.vt" ]; then
    if [ -z "${generator}" ]; then
        echo "make_corpus.py not found: set PELMORA_CORPUS_GENERATOR to its path" >&2
        exit 1
    fi
    python3 "${generator}" "${corpus}" 16
fi

cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_WITH_QT=OFF \
    -DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_BENCH=ON > /dev/null
cmake --build "${build_dir}" --target bench_terminal > /dev/null
bench="${build_dir}/bench/bench_terminal"

echo "=== throughput: 80x24, 4 KiB blocks, sides taking turns, best run of each"
"${bench}" "${paths[@]}"

echo "=== instructions per byte (callgrind, first ${callgrind_bytes} bytes)"
printf "%-12s %10s %10s\n" file Pelmora libvterm
out=$(mktemp -d)
trap 'rm -rf "${out}"' EXIT
for path in "${paths[@]}"; do
    row=$(basename "${path}")
    for side in ours libvterm; do
        valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="${out}/cg" \
            "${bench}" --side "${side}" --bytes "${callgrind_bytes}" "${path}" > /dev/null 2> "${out}/log"
        total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "${out}/log")
        row+=$(awk -v t="${total}" -v b="${callgrind_bytes}" 'BEGIN { printf " %10.1f", t / b }')
    done
    echo "${row}"
done

echo "=== terminal widget: instructions per received byte (callgrind, writes counted, first ${callgrind_bytes} bytes)"
widget_build="${build_dir}-widget"
cmake -S . -B "${widget_build}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF \
    -DPELMORA_BUILD_BENCH=ON > /dev/null
cmake --build "${widget_build}" --target bench_terminal_widget > /dev/null
widget="${widget_build}/bench/bench_terminal_widget"
printf "%-12s %10s %10s %8s\n" file unfocused focused ratio
for name in plain mixed; do
    row="${name}.vt"
    counts=()
    for focus in "" --focused; do
        xvfb-run -a -s "-screen 0 1280x1024x24" valgrind --tool=callgrind --collect-atstart=no \
            --callgrind-out-file="${out}/cg" "${widget}" --widget-only ${focus} --bytes "${callgrind_bytes}" \
            "${corpus}/${name}.vt" > "${out}/log" 2>&1
        total=$(grep -o 'Collected : [0-9]*' "${out}/log" | tail -1 | awk '{print $3}')
        counts+=("${total}")
        row+=$(awk -v t="${total}" -v b="${callgrind_bytes}" 'BEGIN { printf " %10.1f", t / b }')
    done
    row+=$(awk -v u="${counts[0]}" -v f="${counts[1]}" 'BEGIN { printf " %7.2fx", f / u }')
    echo "${row}"
done
