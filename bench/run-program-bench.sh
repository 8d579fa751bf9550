#!/usr/bin/env bash
# The whole program beside xterm+picocom: builds a Release tree, makes the corpus (and short.vt, many
# short CR LF lines) if missing, then runs bench_program on its own Xvfb.
# Usage: bench/run-program-bench.sh [--runs N] [--monitor] [--stream-mib N] [FILE...]
#        (default files: plain, mixed and short from CORPUS, default /tmp/pelmora-corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${CORPUS:-/tmp/pelmora-corpus}
build_dir=${BUILD_DIR:-build/bench}
generator=${PELMORA_CORPUS_GENERATOR:-}
if [ -z "${generator}" ]; then
    for candidate in ../shared/corpus/make_corpus.py ../../shared/corpus/make_corpus.py; do
        [ -f "${candidate}" ] && generator=${candidate} && break
    done
fi
if [ ! -f "${corpus}/plain.vt" ]; then
    [ -n "${generator}" ] || { echo "make_corpus.py not found: set PELMORA_CORPUS_GENERATOR" >&2; exit 1; }
    python3 "${generator}" "${corpus}" 16
fi
if [ ! -f "${corpus}/short.vt" ]; then
    # 16 MiB of lines of 0 to 6 characters, each ending CR LF: the terminal scrolls every 4.6 bytes.
    python3 - "${corpus}/short.vt" <<'PY'
import sys
size = 16 << 20
out = bytearray()
line = 0
while len(out) < size:
    out += (b"%06d" % line)[: line % 7] + b"\r\n"
    line += 1
open(sys.argv[1], "wb").write(out[: size - 2] + b"\r\n")
PY
fi

options=()
files=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs|--stream-mib) options+=("$1" "$2"); shift 2 ;;
        --*) options+=("$1"); shift ;;
        *) files+=("$1"); shift ;;
    esac
done
[ ${#files[@]} -gt 0 ] || files=("${corpus}/plain.vt" "${corpus}/mixed.vt" "${corpus}/short.vt")

cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF \
    -DPELMORA_BUILD_BENCH=ON > /dev/null
cmake --build "${build_dir}" --target pelmora bench_program bench_program_settings > /dev/null
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
"${build_dir}/bench/bench_program" --program "${build_dir}/app/pelmora" \
    --settings "${build_dir}/bench/bench_program_settings" "${options[@]}" "${files[@]}"
