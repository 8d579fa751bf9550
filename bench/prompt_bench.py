#!/usr/bin/env python3
"""A prompt answered by a script: the far end of a socat pty pair writes a boot loader's prompt, as a
device does (non-blocking, from a select loop), and measures the time until the answer's first byte is
back, round after round. Pelmora headless and in its window (under Xvfb) run

    for i = 1, ROUNDS do expect('autoboot: ', 10000) send(' ') end

and minicom's runscript, the peer, runs the same loop on the other end of the line.

Usage: prompt_bench.py --program PELMORA [--rounds 200] [--pause-ms 5]
"""
import argparse
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time
import tty

PROMPT = b"\r\nU-Boot 2024.01\r\nHit any key to stop autoboot: "
GUARD = 10.0


def start_line(folder):
    near, far = os.path.join(folder, "line"), os.path.join(folder, "far")
    socat = subprocess.Popen(["socat", "-d", "-d", "pty,raw,echo=0,link=" + near, "pty,raw,echo=0,link=" + far],
                             stderr=subprocess.PIPE)
    log = b""
    while b"starting data transfer loop" not in log:
        log += os.read(socat.stderr.fileno(), 4096)
    return socat, near, far


def rounds_of(far_end, count, pause):
    """The far end: the first answer says the script is there; then count timed rounds."""
    os.set_blocking(far_end, False)
    latencies = []
    for index in range(count + 1):
        os.write(far_end, PROMPT)
        sent = time.monotonic()
        while True:
            ready, _, _ = select.select([far_end], [], [], GUARD)
            if not ready:
                raise RuntimeError("no answer in round %d" % index)
            answer = os.read(far_end, 4096)
            if answer:
                break
        if index > 0:
            latencies.append(time.monotonic() - sent)
        time.sleep(pause)
    return latencies


def measure(name, command, folder, far, rounds, pause, environment=None):
    far_end = os.open(far, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(far_end)
    process = subprocess.Popen(command, cwd=folder, env=environment, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        # The script is ready once it answers; until then the prompt may come before the port is open.
        deadline = time.monotonic() + GUARD
        while True:
            os.write(far_end, PROMPT)
            ready, _, _ = select.select([far_end], [], [], 0.2)
            if ready and os.read(far_end, 4096):
                break
            if time.monotonic() > deadline:
                raise RuntimeError(name + " never answered")
        # Answers to prompts that were queued meanwhile are not the rounds'.
        time.sleep(0.5)
        while select.select([far_end], [], [], 0)[0] and os.read(far_end, 4096):
            pass
        latencies = [value * 1000 for value in rounds_of(far_end, rounds, pause)]
    finally:
        process.kill()
        process.wait()
        os.close(far_end)
    latencies.sort()
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    print("%-22s rounds %4d  median %6.3f ms  p99 %6.3f ms  max %6.3f ms" %
          (name, len(latencies), statistics.median(latencies), p99, latencies[-1]))
    return p99


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--pause-ms", type=float, default=5.0)
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    pause = arguments.pause_ms / 1000
    rounds = arguments.rounds + 2  # the readiness answer and the first round's
    script = "for i = 1, %d do expect('autoboot: ', 10000) send(' ') end\n" % (rounds + 10)
    peer = "loop:\nexpect {\n  \"autoboot: \"\n}\nsend \" \\c\"\ngoto loop\n"
    with tempfile.TemporaryDirectory(prefix="pelmora-prompt-") as folder:
        with open(os.path.join(folder, "answer.lua"), "w") as file:
            file.write(script)
        with open(os.path.join(folder, "answer.scr"), "w") as file:
            file.write(peer)
        headless = dict(os.environ)
        for name in ("DISPLAY", "QT_QPA_PLATFORM"):
            headless.pop(name, None)
        runs = [
            ("pelmora --headless", lambda near: [program, "--headless", "--flow", "none", "--script", "answer.lua",
                                                 near], headless),
            ("pelmora (window)", lambda near: [program, "--flow", "none", "--script", "answer.lua", near], None),
            ("runscript", lambda near: ["sh", "-c", 'exec runscript answer.scr < "$0" > "$0"', near], None),
        ]
        worst = 0.0
        for name, command, environment in runs:
            socat, near, far = start_line(folder)
            try:
                p99 = measure(name, command(near), folder, far, arguments.rounds, pause, environment)
                if name.startswith("pelmora"):
                    worst = max(worst, p99)
            finally:
                socat.terminate()
                socat.wait()
        print("Pelmora's worst p99: %.3f ms (target 10 ms): %s" % (worst, "met" if worst <= 10 else "MISSED"))


if __name__ == "__main__":
    sys.exit(main())
