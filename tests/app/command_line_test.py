#!/usr/bin/env python3
"""The built program started from a shell: --help and --version, bad options, and a port named on the
command line, which opens at start with the command line's speed over the settings file's.

Run under a fresh X display (xvfb-run -a). Usage: command_line_test.py PROGRAM
"""
import os
import re
import subprocess
import sys
import tempfile
import termios
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e_support import GUARD, fail, start_line, wait_until_open, xdotool


def without_display():
    environment = dict(os.environ)
    for name in ("DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    return environment


def check_help_and_bad_options(program):
    """No window system is needed for these: the program ends before it would open a window."""
    result = subprocess.run([program, "--help"], capture_output=True, text=True, env=without_display(),
                            timeout=GUARD)
    if result.returncode != 0 or not result.stdout.startswith("Usage: pelmora [options] [PORT]"):
        fail("--help: status %d, %r" % (result.returncode, result.stdout[:200] + result.stderr[:200]))
    result = subprocess.run([program, "--version"], capture_output=True, text=True, env=without_display(),
                            timeout=GUARD)
    if result.returncode != 0 or not re.fullmatch(r"Pelmora \d+\.\d+\.\d+\n", result.stdout):
        fail("--version: status %d, %r" % (result.returncode, result.stdout))
    for arguments, message in (
            (["--baud", "fast"], "pelmora: --baud: 'fast' is not a speed in bits per second\n"),
            (["--frobnicate"], "pelmora: Unknown option 'frobnicate'.\n"),
            (["--emulation", "vt220", "/dev/ttyS0"], "pelmora: --emulation: 'vt220' is not vt100, vt52 or xterm\n")):
        result = subprocess.run([program, *arguments], capture_output=True, text=True, env=without_display(),
                                timeout=GUARD)
        if result.returncode != 2 or result.stderr != message or result.stdout:
            fail("%s: status %d, stderr %r, stdout %r" % (arguments, result.returncode, result.stderr, result.stdout))


def check_port_opens_at_start(program):
    """The settings file says 9600; the command line's 19200 wins, and the port is open without a click."""
    with tempfile.TemporaryDirectory(prefix="pelmora-cli-") as folder:
        socat, near, far = start_line(folder)
        try:
            with open(os.path.join(folder, "pelmora.ini"), "w") as ini:
                ini.write("[ComPort1]\nPort=/dev/null-not-this\nBaudRate=9600\n")
            far_end = os.open(far, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(far_end)
            pelmora = subprocess.Popen([program, "-b", "19200", near], cwd=folder)
            try:
                # Nobody clicks "Open Port" here.
                if not wait_until_open(far_end).endswith(b"\x1b[1;1R"):
                    fail("the terminal's first answer is not the caret at row 1, column 1")
                near_fd = os.open(near, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
                speed = termios.tcgetattr(near_fd)[5]
                os.close(near_fd)
                if speed != termios.B19200:
                    fail("the line runs at speed code %d, not 19200" % speed)
                leave_by_menu(pelmora)
            finally:
                if pelmora.poll() is None:
                    pelmora.kill()
                    pelmora.wait()
            os.close(far_end)
        finally:
            socat.terminate()
            socat.wait()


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


def main():
    program = os.path.abspath(sys.argv[1])
    check_help_and_bad_options(program)
    check_port_opens_at_start(program)
    print("PASS")


if __name__ == "__main__":
    main()
