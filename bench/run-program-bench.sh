#!/usr/bin/env bash
# The whole program beside its peers (xterm, st, alacritty, each with picocom): builds a Release tree,
# makes the corpus (and short.vt, many short CR LF lines; seq.vt, `seq 1 3000000` with CR LF; and
# lines20.vt, lines of 20 bytes) if missing, then runs bench_program on its own Xvfb.
# Usage: bench/run-program-bench.sh [--runs N] [--monitor] [--peers LIST] [--load [N]] [--stream-mib N]
#        [FILE...]   (default files: plain, mixed, seq and lines20 from CORPUS, default /tmp/pelmora-corpus)
# --load runs N busy processes (stress-ng --cpu N; default: as many as this process may use cores) for
# the whole run, so that the programs share a loaded machine; the load average is printed before and
# after.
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

[ -f "${corpus}/seq.vt" ] || seq 1 3000000 | sed 's/$/\r/' > "${corpus}/seq.vt"
if [ ! -f "${corpus}/lines20.vt" ]; then
    # 16 MiB of lines of 18 characters and CR LF.
    python3 - "${corpus}/lines20.vt" <<'PY'
import sys
lines = (16 << 20) // 20
open(sys.argv[1], "wb").write(b"".join(b"line %012d\r\n" % n for n in range(lines)))
PY
fi

options=()
files=()
load=0
while [ $# -gt 0 ]; do
    case "$1" in
        --runs|--stream-mib|--peers) options+=("$1" "$2"); shift 2 ;;
        --load)
            load=$(nproc)
            if [ $# -gt 1 ] && [[ "$2" =~ ^[0-9]+$ ]]; then load=$2; shift; fi
            shift ;;
        --*) options+=("$1"); shift ;;
        *) files+=("$1"); shift ;;
    esac
done
[ ${#files[@]} -gt 0 ] ||
    files=("${corpus}/plain.vt" "${corpus}/mixed.vt" "${corpus}/seq.vt" "${corpus}/lines20.vt")

cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_TESTS=OFF \
    -DPELMORA_BUILD_BENCH=ON > /dev/null
cmake --build "${build_dir}" -j 4 --target pelmora bench_program bench_program_settings > /dev/null
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
stress=
if [ "${load}" -gt 0 ]; then
    stress-ng --cpu "${load}" --quiet &
    stress=$!
    trap 'kill "${stress}" 2>/dev/null || true' EXIT
    sleep 2
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); busy processes of our own: ${load}"
"${build_dir}/bench/bench_program" --program "${build_dir}/app/pelmora" \
    --settings "${build_dir}/bench/bench_program_settings" "${options[@]}" "${files[@]}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
