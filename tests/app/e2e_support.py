"""What the end-to-end tests of the built program share: failing, reading a pty with a guard, a socat
pseudo-terminal pair, xdotool. Time-outs only guard against a hang; every step waits for the event it
needs."""
import os
import re
import select
import subprocess
import sys
import time

GUARD = 30.0  # seconds; a failure guard, never a pause


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def xdotool(*args):
    # A search meets windows that come and go (a dialog closing); X answers BadWindow then: ask again.
    for _ in range(5):
        result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=GUARD)
        if result.returncode == 0 or "BadWindow" not in result.stderr:
            break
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


def wait_for(condition, what, guard=GUARD):
    """Polls condition until it holds; fails naming what did not happen."""
    deadline = time.monotonic() + guard
    while not condition():
        if time.monotonic() > deadline:
            fail(what)
        time.sleep(0.02)


def wait_until_open(far_end):
    """The port is open once the terminal answers a cursor position query (ESC [ 6 n); what the far end
    wrote before the open is purged, so ask again until it answers. Returns the first answer."""
    answer = b""
    deadline = time.monotonic() + GUARD
    while not re.search(rb"\x1b\[\d+;\d+R", answer):
        if time.monotonic() > deadline:
            fail("the terminal never answered; is the port open?")
        os.write(far_end, b"\x1b[6n")
        answer = read_until(far_end, rb"\x1b\[\d+;\d+R", 0.5)
    return answer


def leave_by_menu(pelmora):
    """Log > Exit from the keyboard; the program must end with status 0."""
    window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Pelmora$").split()[0]
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "alt+l")
    xdotool("key", "x")
    try:
        status = pelmora.wait(timeout=GUARD)
    except subprocess.TimeoutExpired:
        fail("Pelmora did not end after Log > Exit")
    if status != 0:
        fail("Pelmora ended with status %d" % status)
