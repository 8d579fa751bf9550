#!/usr/bin/env python3
"""Runs vttest on a pty of its own inside the terminal under test, passing vttest's output to the
terminal and the terminal's answers back, and types the steps of a steps file into vttest; after
each step, once vttest has been quiet, it has the terminal's screen dumped.

    python3 vttest-driver.py STEPS OUTDIR xterm    # run inside xterm: dumps through its F12 binding
    python3 vttest-driver.py STEPS OUTDIR marker   # dumps by an APC string the host terminal catches

With "xterm", xterm's print-immediate action (bound to F12, see xterm-screens.sh) writes the
screen to OUTDIR/dump*, which is renamed OUTDIR/NN.txt. With "marker", the string
ESC _ pelmora-dump;NN ESC \\ asks the host to write NN.txt itself. Keys go straight into vttest's
pty, so both terminals get exactly the same keys at the same points.
"""
import fcntl
import glob
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import time
import tty

QUIET = 1.0
ANSWERS = []  # what the terminal sent vttest, kept in OUTDIR/answers.log


def pump(master, until_quiet=QUIET):
    """Passes output and answers both ways until vttest has been quiet for a while."""
    last = time.monotonic()
    while time.monotonic() - last < until_quiet:
        ready, _, _ = select.select([master, 0], [], [], 0.05)
        if master in ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                return False
            if not data:
                return False
            os.write(1, data)
            last = time.monotonic()
        if 0 in ready:
            data = os.read(0, 65536)
            if data:
                os.write(master, data)
                ANSWERS.append(data)
    return True


def main():
    steps_path, outdir, how = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    os.makedirs(outdir, exist_ok=True)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    pid, master = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.execvp("vttest", ["vttest"])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    try:
        pump(master, 2.0)
        step = 0
        for line in open(steps_path):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            for key in line.split():
                os.write(master, b"\r" if key == "RET" else key.encode())
                pump(master, 0.2)
            pump(master)
            step += 1
            name = "%02d" % step
            if how == "xterm":
                subprocess.run(["xdotool", "key", "F12"], check=True)
                for _ in range(100):
                    dumps = glob.glob(os.path.join(outdir, "dump*"))
                    if dumps:
                        break
                    time.sleep(0.05)
                time.sleep(0.2)
                os.rename(dumps[0], os.path.join(outdir, name + ".txt"))
            else:
                os.write(1, b"\x1b_pelmora-dump;" + name.encode() + b"\x1b\\")
                pump(master, 0.3)
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
        with open(os.path.join(outdir, "answers.log"), "wb") as f:
            f.write(b"".join(ANSWERS))


if __name__ == "__main__":
    main()
