#!/usr/bin/env python3
"""The built program in a real X window, driven as a user drives it.

Run under a fresh X display (tests/support/run-in-xvfb.sh). Starts Pelmora in a temporary folder whose pelmora.ini
names one end of a socat pseudo-terminal pair, presses "Open Port" with the mouse, answers a cursor
position query after "hello" written at the far end, sends typed keys to the far end, and leaves
through Log > Exit with exit status 0. Time-outs only guard against a hang; every step waits for
the event it needs.
"""
import os
import subprocess
import sys
import tempfile
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e_support import GUARD, fail, leave_by_menu, read_until, start_line, wait_until_open, xdotool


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

    answer = wait_until_open(far_end)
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
    leave_by_menu(pelmora)
    print("PASS")


if __name__ == "__main__":
    main()
