#!/usr/bin/env bash
# Runs vttest in xterm on a private Xvfb display through vttest-driver.py, which types the steps of
# vttest-steps.txt (or $STEPS) and has xterm dump its screen (print-immediate, text only) after
# each: OUTDIR/NN.txt.
#     bash xterm-screens.sh OUTDIR
# Needs xterm, vttest, xvfb and xdotool (bash scripts/install-bench-deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
trap 'kill "${x_pid:-}" 2>/dev/null || true' EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
x_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

xterm -u8 -geometry 80x24 -xrm 'XTerm*printFileImmediate: '"$out"'/dump' -xrm 'XTerm*printOptsImmediate: 1' \
      -xrm 'XTerm*vt100.translations: #override <Key>F12: print-immediate()' \
      -e python3 "$here/vttest-driver.py" "${STEPS:-$here/vttest-steps.txt}" "$out" xterm 2>"$out/driver.log" &
term_pid=$!
# Without a window manager the keyboard goes where the focus is put.
for _ in $(seq 50); do window=$(xdotool search --class xterm 2>/dev/null | head -1) && [ -n "$window" ] && break; sleep 0.1; done
xdotool windowfocus --sync "$window"
wait "$term_pid"
echo "$(ls "$out" | grep -c '^[0-9]*\.txt$') screens in $out"
