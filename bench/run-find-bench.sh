#!/usr/bin/env bash
# Find benchmark: 1,000,000 lines of kernel-log-like text in the terminal's history, searched from
# the bottom up for a string found only near the top and for one that is nowhere, beside grep -c
# (and grep -ci, as the find bar ignores case) on the same text. Best and median of 7 runs each.
# Usage: bench/run-find-bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/bench}
text=$(mktemp --suffix=.log)
trap 'rm -f "${text}"' EXIT
needle="watchdog: BUG: soft lockup"
absent="no such text anywhere"

python3 - "${text}" "${needle}" <<'PY'
import random, sys
random.seed(22)
devices = ["usb 1-2", "eth0", "sda", "xhci_hcd 0000:00:14.0", "i2c i2c-3", "mmc0", "wlan0", "ttyUSB0"]
events = ["new high-speed USB device number %d using xhci_hcd", "link up, 1000 Mbps full duplex",
          "attached SCSI removable disk", "reset high-speed USB device number %d", "timeout waiting for %d",
          "cp210x converter now attached to ttyUSB%d", "authenticated, associating with %d", "frame error %d"]
with open(sys.argv[1], "w", newline="") as out:
    for line in range(1, 1000001):
        if line == 10:
            text = sys.argv[2] + " - CPU#3 stuck for 22s!"
        else:
            event = random.choice(events)
            text = random.choice(devices) + ": " + (event % random.randrange(100) if "%d" in event else event)
        out.write("[%7d.%06d] %s\r\n" % (line // 100, (line * 7919) % 1000000, text))
PY

cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_WITH_QT=OFF \
    -DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_BENCH=ON > /dev/null
cmake --build "${build_dir}" -j 4 --target bench_find > /dev/null

echo "=== $(wc -l < "${text}") lines, $(stat -c %s "${text}") bytes; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "--- Pelmora: the history searched from the bottom up, case ignored"
"${build_dir}/bench/bench_find" "${text}" "${needle}" "${absent}" 7
echo "--- grep on the same text (the whole command, from start to exit)"
python3 - "${text}" "${needle}" "${absent}" <<'PY'
import subprocess, sys, time
text, needle, absent = sys.argv[1:4]
for options, title in ((["-c"], "grep -c"), (["-ci"], "grep -ci")):
    for pattern, what in ((needle, "found near the top"), (absent, "nowhere")):
        times = []
        for _ in range(7):
            start = time.perf_counter()
            # Into a pipe: GNU grep stops at the first match when its output is /dev/null.
            subprocess.run(["grep", *options, "-F", pattern, text], stdout=subprocess.PIPE)
            times.append((time.perf_counter() - start) * 1000)
        times.sort()
        print("%-10s %-20s %8.1f ms best %8.1f ms median" % (title, what, times[0], times[len(times) // 2]))
PY
