#!/usr/bin/env python3
"""The built program in a real X window, driven as a user drives it.

Run under a fresh X display (xvfb-run -a). Starts Pelmora in a temporary folder whose pelmora.ini
names one end of a socat pseudo-terminal pair, presses "Open Port" with the mouse, answers a cursor
position query after "hello" written at the far end, sends typed keys to the far end, and leaves
through Log > Exit with exit status 0. Time-outs only guard against a hang; every step waits for
the event it needs.
"""
import os
import re
import select
import subprocess
import sys
import tempfile
import termios
import time
import tty

GUARD = 30.0  # seconds; a failure guard, never a pause


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=GUARD)
    if result.returncode != 0:
        fail("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout


def read_until(fd, pattern, guard):
    """Reads from fd until the bytes match pattern or the guard runs out; returns the bytes."""
    data = b""
    deadline = time.monotonic() + guard
    while not re.search(pattern, data):
        left = deadline - time.monotonic()
        if left <= 0:
            return data
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            data += os.read(fd, 4096)
    return data


def start_line(folder):
    """A socat pty pair; returns the process and the two link paths once socat relays."""
    near, far = os.path.join(folder, "line"), os.path.join(folder, "far")
    socat = subprocess.Popen(
        ["socat", "-d", "-d", "pty,raw,echo=0,link=" + near, "pty,raw,echo=0,link=" + far],
        stderr=subprocess.PIPE)
    log = read_until(socat.stderr.fileno(), rb"starting data transfer loop", GUARD)
    if b"starting data transfer loop" not in log:
        fail("socat did not start: " + log.decode(errors="replace"))
    return socat, near, far


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="pelmora-x-") as folder:
        socat, near, far = start_line(folder)
        try:
            with open(os.path.join(folder, "pelmora.ini"), "w") as ini:
                ini.write("[ComPort1]\nPort=%s\n" % near)
            far_end = os.open(far, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(far_end)
            environment = dict(os.environ)
            environment.pop("QT_QPA_PLATFORM", None)
            pelmora = subprocess.Popen([program], cwd=folder, env=environment)
            try:
                run(pelmora, far_end)
            finally:
                if pelmora.poll() is None:
                    pelmora.kill()
                    pelmora.wait()
            os.close(far_end)
        finally:
            socat.terminate()
            socat.wait()


def run(pelmora, far_end):
    window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Pelmora$").split()[0]
    geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).split())
    left, top = int(geometry["X"]), int(geometry["Y"])
    width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
    if width != 764:
        fail("the window is %d pixels wide, not 764" % width)
    # The client area is the window's bottom 448 rows, under the menu bar; "Open Port" is at 432,0 75x21.
    xdotool("mousemove", "--sync", str(left + 432 + 37), str(top + height - 448 + 10), "click", "1")

    # The port is open once the terminal answers a cursor position query (ESC [ 6 n).
    answer = b""
    deadline = time.monotonic() + GUARD
    while not re.search(rb"\x1b\[\d+;\d+R", answer):
        if time.monotonic() > deadline:
            fail("the terminal never answered; is the port open?")
        os.write(far_end, b"\x1b[6n")
        answer = read_until(far_end, rb"\x1b\[\d+;\d+R", 0.5)
    if not answer.endswith(b"\x1b[1;1R"):
        fail("first answer %r" % answer)

    os.write(far_end, b"hello\x1b[6n")
    answer = read_until(far_end, rb"\x1b\[\d+;\d+R", GUARD)
    if answer != b"\x1b[1;6R":
        fail("after hello the terminal answered %r, not the caret at row 1, column 6" % answer)

    # Typed keys go to the terminal, which has the focus since the port opened.
    xdotool("windowfocus", "--sync", window)
    xdotool("type", "--delay", "20", "ls -l")
    xdotool("key", "Return")
    typed = read_until(far_end, rb"ls -l\r", GUARD)
    if typed != b"ls -l\r":
        fail("the far end received %r" % typed)

    # Log > Exit closes the main window, which ends the program.
    xdotool("key", "alt+l")
    xdotool("key", "x")
    try:
        status = pelmora.wait(timeout=GUARD)
    except subprocess.TimeoutExpired:
        fail("Pelmora did not end after Log > Exit")
    if status != 0:
        fail("Pelmora ended with status %d" % status)
    print("PASS")


if __name__ == "__main__":
    main()
