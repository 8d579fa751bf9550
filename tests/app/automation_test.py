#!/usr/bin/env python3
"""Scripts in the built program against a far end that behaves as a device's login: headless (no display)
with the exit status of each ending, and in the window under X, where a runaway script leaves the window
usable.

Run under a fresh X display (xvfb-run -a). Usage: automation_test.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile
import threading
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e_support import GUARD, fail, leave_by_menu, read_until, start_line, wait_for

LOGIN = r"""
send('\r')
expect('login:', 5000) send('root\r')
expect('Password:', 5000) send(PASSWORD .. '\r')
local which, before = expect({'# ', 'incorrect'}, 5000)
if which == 1 then send('uptime\r') expect('# ', 5000) end
exit(which == 1 and 0 or 4)
"""


def login_device(far_end, heard):
    """Answers Enter with a login prompt, then asks for the password, as a board's console does."""
    while True:
        try:
            line = read_until(far_end, rb"\r", GUARD)
        except OSError:  # the test closed the line
            return
        if not line.endswith(b"\r"):
            return
        heard.append(line)
        if line == b"\r":
            os.write(far_end, b"\r\nboard login: ")
        elif line == b"root\r":
            os.write(far_end, b"\r\nPassword: ")
        elif line == b"secret\r":
            os.write(far_end, b"\r\nWelcome\r\nroot@board:~# ")
        elif line == b"uptime\r":
            os.write(far_end, b"\r\n up 3 days\r\nroot@board:~# ")
        else:
            os.write(far_end, b"\r\nLogin incorrect\r\nboard login: ")


class Line:
    """A socat pair with the login device on its far end."""

    def __init__(self, folder):
        self.socat, self.near, far = start_line(folder)
        self.far_end = os.open(far, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.far_end)
        self.heard = []
        self.device = threading.Thread(target=login_device, args=(self.far_end, self.heard), daemon=True)
        self.device.start()

    def close(self):
        os.close(self.far_end)
        self.socat.terminate()
        self.socat.wait()


def without_display():
    environment = dict(os.environ)
    for name in ("DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY"):
        environment.pop(name, None)
    return environment


def check_headless_endings(program):
    """Each way a headless run ends, with its status and what it says."""
    cases = [
        # title, script (None: no --script), extra options, status, text in stderr, what the device heard
        ("a login that succeeds", "PASSWORD = 'secret'" + LOGIN, [], 0, "",
         [b"\r", b"root\r", b"secret\r", b"uptime\r"]),
        ("a login refused: the script's own code", "PASSWORD = 'wrong'" + LOGIN, [], 4, "", None),
        ("an expect that times out", "send('\\r') if not expect('never', 50) then exit(6) end", [], 6, "", None),
        ("a script error, with its line", "\n\nerror('no prompt')", [], 1, "boot.lua:3: no prompt", None),
        ("a sandbox escape refused", "os.execute('touch escaped')", [], 1, "field 'execute'", None),
        ("the script's end", "print('done')", [], 0, "", None),
        ("a script file that is not there", None, ["--script", "missing.lua"], 1, "missing.lua", None),
        ("a bad option", None, ["--script", "boot.lua", "--baud", "fast"], 2, "--baud", None),
    ]
    for title, script, options, status, message, heard in cases:
        with tempfile.TemporaryDirectory(prefix="pelmora-script-") as folder:
            line = Line(folder)
            try:
                arguments = [program, "--headless", "--flow", "none", *options]
                if script is not None:
                    with open(os.path.join(folder, "boot.lua"), "w") as file:
                        file.write(script)
                    arguments += ["--script", "boot.lua"]
                result = subprocess.run([*arguments, line.near], cwd=folder, capture_output=True, text=True,
                                        env=without_display(), timeout=GUARD)
                if result.returncode != status or message not in result.stderr:
                    fail("%s: status %d, stderr %r" % (title, result.returncode, result.stderr))
                if heard is not None and line.heard != heard:
                    fail("%s: the device heard %r" % (title, line.heard))
                if os.path.exists(os.path.join(folder, "escaped")):
                    fail("%s: a script ran a command" % title)
            finally:
                line.close()
    result = subprocess.run([program, "--headless", "/dev/pelmora-no-such-port"], capture_output=True, text=True,
                            env=without_display(), timeout=GUARD)
    if result.returncode != 3 or "cannot open" not in result.stderr:
        fail("a port that cannot be opened: status %d, stderr %r" % (result.returncode, result.stderr))


def check_window_script(program):
    """The login from --script in the window; then a runaway script from [Pelmora] leaves the window usable
    and the program ends at once when asked."""
    with tempfile.TemporaryDirectory(prefix="pelmora-script-") as folder:
        line = Line(folder)
        try:
            with open(os.path.join(folder, "login.lua"), "w") as file:
                file.write("PASSWORD = 'secret'" + LOGIN)
            pelmora = subprocess.Popen([program, "--flow", "none", "--script", "login.lua", line.near], cwd=folder)
            wait_for(lambda: b"uptime\r" in line.heard, "the window's script did not log in: %r" % line.heard)
            leave_by_menu(pelmora)
        finally:
            line.close()
    with tempfile.TemporaryDirectory(prefix="pelmora-script-") as folder:
        line = Line(folder)
        try:
            with open(os.path.join(folder, "spin.lua"), "w") as file:
                file.write("send('\\r') while true do end")
            with open(os.path.join(folder, "pelmora.ini"), "w") as ini:
                ini.write("[Pelmora]\nScript=spin.lua\n")
            pelmora = subprocess.Popen([program, "--flow", "none", line.near], cwd=folder)
            wait_for(lambda: line.heard, "the script from [Pelmora] did not run")
            leave_by_menu(pelmora)
        finally:
            line.close()


def main():
    program = os.path.abspath(sys.argv[1])
    check_headless_endings(program)
    check_window_script(program)
    print("automation: all checks passed")


if __name__ == "__main__":
    main()
