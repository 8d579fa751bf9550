#!/usr/bin/env bash
# Records xterm's screen for each byte stream: xterm 379 (80x24, UTF-8, white on black) on a private
# Xvfb display, a fresh one for each file (a designated character set would outlast RIS), shows the
# file's bytes, and its dump-html action (bound to F11, typed
# through xdotool) writes the screen with its attributes; NAME.vt gives NAME.xhtml beside it.
# xterm_screens_test compares our model's screen with these, cell by cell.
#     bash xterm-record.sh [DIR]     # default: xterm-379/ beside this script
# Needs xterm, xvfb and xdotool (bash scripts/install-bench-deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "${1:-$here/xterm-379}" && pwd)
trap 'kill "${x_pid:-}" 2>/dev/null || true' EXIT
export LANG=C.UTF-8
unset LC_ALL
display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
x_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
driver=$(mktemp)
cat > "$driver" <<'PY'
import glob, os, subprocess, sys, time
out = sys.argv[1]
for path in sys.argv[2:]:
    os.write(1, open(path, "rb").read())
    time.sleep(0.3)
    before = set(glob.glob(os.path.join(out, "xterm.*.xhtml")))
    subprocess.run(["xdotool", "key", "F11"], check=True)
    new = set()
    for _ in range(100):
        new = set(glob.glob(os.path.join(out, "xterm.*.xhtml"))) - before
        if new:
            break
        time.sleep(0.05)
    time.sleep(0.2)
    os.rename(new.pop(), path[:-3] + ".xhtml")
PY
cd "$dir"
for case in "$dir"/*.vt; do
    xterm -u8 -xrm 'XTerm*locale: UTF-8' -geometry 80x24 -fg white -bg black \
          -xrm 'XTerm*vt100.translations: #override <Key>F11: dump-html()' -e python3 "$driver" "$dir" "$case" &
    term_pid=$!
    for _ in $(seq 50); do window=$(xdotool search --class xterm 2>/dev/null | head -1) && [ -n "$window" ] && break; sleep 0.1; done
    xdotool windowfocus --sync "$window"
    wait "$term_pid"
done
rm -f "$driver"
echo "$(ls "$dir"/*.xhtml | wc -l) screens in $dir"
