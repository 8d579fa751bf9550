#!/usr/bin/env bash
# Runs a command under an X server of its own. The server picks a free display itself (-displayfd),
# so test runs side by side never meet on one, as two `xvfb-run -a` can when they pick the same
# number at once. -noreset: a server resets when its last client goes, and refuses connections
# meanwhile, which a test that starts the program again and again meets on a busy machine.
# Usage: run-in-xvfb.sh COMMAND [ARGS...]
set -euo pipefail
folder=$(mktemp -d)
server=
finish() {
    if [ -n "${server}" ]; then
        kill "${server}" 2>/dev/null || true
        wait "${server}" 2>/dev/null || true
    fi
    rm -rf "${folder}"
}
trap finish EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"${folder}/display" 2>"${folder}/server.log" &
server=$!
for _ in $(seq 1 600); do
    [ -s "${folder}/display" ] && break
    kill -0 "${server}" 2>/dev/null || { cat "${folder}/server.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
[ -s "${folder}/display" ] || { echo "Xvfb gave no display within 30 s" >&2; exit 1; }
status=0
DISPLAY=":$(head -n 1 "${folder}/display")" "$@" || status=$?
exit "${status}"
