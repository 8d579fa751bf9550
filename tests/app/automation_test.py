#!/usr/bin/env python3
"""Scripts in the built program against a far end that behaves as a device's login: headless (no display)
with the exit status of each ending, and in the window under X, where a runaway script leaves the window
usable. A JSON lines log of every byte value that jq reads. The control socket of a headless run against socat clients: every byte value both ways, a
client that stops reading, and the paths it refuses.

Run under a fresh X display (tests/support/run-in-xvfb.sh). Usage: automation_test.py PROGRAM
"""
import os
import re
import select
import signal
import socket
import stat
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


def write_all(fd, data):
    """Writes as a device does: non-blocking, as the line takes it."""
    os.set_blocking(fd, False)
    while data:
        select.select([], [fd], [], GUARD)
        try:
            data = data[os.write(fd, data[:4096]):]
        except BlockingIOError:
            pass
    os.set_blocking(fd, True)


def read_exactly(fd, count):
    data = b""
    while len(data) < count:
        ready, _, _ = select.select([fd], [], [], GUARD)
        if not ready:
            break
        chunk = os.read(fd, count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def listening(path):
    probe = socket.socket(socket.AF_UNIX)
    try:
        probe.connect(path)
        return True
    except OSError:
        return False
    finally:
        probe.close()


def check_socket(program):
    every_byte = bytes(range(256))
    with tempfile.TemporaryDirectory(prefix="pelmora-socket-") as folder:
        path = os.path.join(folder, "line.sock")
        # A socket left by a run that was killed is taken over.
        stale = socket.socket(socket.AF_UNIX)
        stale.bind(path)
        stale.close()
        socat, near, far = start_line(folder)
        far_end = os.open(far, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(far_end)
        pelmora = subprocess.Popen([program, "--headless", "--flow", "none", "--socket", path, near],
                                   env=without_display(), stderr=subprocess.PIPE)
        clients = []
        try:
            wait_for(lambda: listening(path) or pelmora.poll() is not None, "the socket was not made")
            mode = stat.S_IMODE(os.stat(path).st_mode)
            if mode != 0o600:
                fail("the socket's mode is %o" % mode)
            for name in (b"A", b"B"):
                client = subprocess.Popen(["socat", "-", "UNIX-CONNECT:" + path], stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE)
                clients.append(client)
                client.stdin.write(name)
                client.stdin.flush()
                if read_exactly(far_end, 1) != name:
                    fail("client %s did not reach the line" % name)
            write_all(far_end, every_byte)
            for client in clients:
                got = read_exactly(client.stdout.fileno(), 256)
                if got != every_byte:
                    fail("a client read %r of the line's 256 byte values" % got[:40])
            clients[0].stdin.write(every_byte)
            clients[0].stdin.flush()
            got = read_exactly(far_end, 256)
            if got != every_byte:
                fail("the line got %r of a client's 256 byte values" % got[:40])

            # A client that stops reading loses its oldest bytes and is told; the others get all of it.
            slow = socket.socket(socket.AF_UNIX)
            slow.connect(path)
            slow.sendall(b"S")
            if read_exactly(far_end, 1) != b"S":
                fail("the slow client did not reach the line")
            stream = os.urandom(4 * 1024 * 1024)
            reader = threading.Thread(target=lambda: clients[1].__setattr__(
                "got", read_exactly(clients[1].stdout.fileno(), len(stream))))
            reader.start()
            write_all(far_end, stream)
            reader.join()
            if clients[1].got != stream:
                fail("a reading client got %d of %d bytes beside a slow one" % (len(clients[1].got), len(stream)))
            slow.settimeout(0.5)
            kept = b""
            while True:
                try:
                    chunk = slow.recv(65536)
                except socket.timeout:
                    break
                if not chunk:
                    break
                kept += chunk
            notices = list(re.finditer(rb"\r\n\[pelmora: (\d+) bytes lost\]\r\n", kept))
            if not notices:
                fail("the slow client was not told of its loss")
            lost = sum(int(notice.group(1)) for notice in notices)
            data = re.sub(rb"\r\n\[pelmora: \d+ bytes lost\]\r\n", b"", kept)
            if lost + len(data) != len(stream) or not stream.endswith(kept[notices[-1].end():]):
                fail("the slow client's loss does not add up: %d lost, %d kept, %r" % (lost, len(data), [n.group(0) for n in notices][:20]))
            slow.close()

            # The path is in use now, or not a socket at all: refused.
            with open(os.path.join(folder, "file"), "w"):
                pass
            for taken, message in ((path, "in use"), (os.path.join(folder, "file"), "not a socket")):
                result = subprocess.run([program, "--headless", "--socket", taken, near], capture_output=True,
                                        text=True, env=without_display(), timeout=GUARD)
                if result.returncode != 2 or message not in result.stderr:
                    fail("--socket %s: status %d, %r" % (taken, result.returncode, result.stderr))
            pelmora.send_signal(signal.SIGTERM)
            if pelmora.wait(timeout=GUARD) != 0:
                fail("SIGTERM: status %d, %r" % (pelmora.returncode, pelmora.stderr.read()))
            if os.path.exists(path):
                fail("the socket outlived the run")
        finally:
            for client in clients:
                client.kill()
                client.wait()
            if pelmora.poll() is None:
                pelmora.kill()
                pelmora.wait()
            os.close(far_end)
            socat.terminate()
            socat.wait()


def check_jsonl_log(program):
    """Every byte value both ways and a script's log line, in a log that jq takes line by line."""
    with tempfile.TemporaryDirectory(prefix="pelmora-jsonl-") as folder:
        socat, near, far = start_line(folder)
        far_end = os.open(far, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(far_end)
        with open(os.path.join(folder, "bytes.lua"), "w") as file:
            file.write("local all = {} for i = 0, 255 do all[#all + 1] = string.char(i) end\n"
                       "send(table.concat(all)) expect(plain('gr\\xc3\\xbc\\xc3\\x9f'), 5000) log('done')\n")
        try:
            pelmora = subprocess.Popen([program, "--headless", "--flow", "none", "--script", "bytes.lua", "--log",
                                        "line.jsonl", "--log-format", "jsonl", "--log-sent", near], cwd=folder,
                                       env=without_display(), stderr=subprocess.PIPE)
            if read_exactly(far_end, 256) != bytes(range(256)):
                fail("the script's 256 byte values did not arrive")
            write_all(far_end, bytes(range(256)) + "grüß\r\n".encode())
            if pelmora.wait(timeout=GUARD) != 0:
                fail("the jsonl run ended with %d: %r" % (pelmora.returncode, pelmora.stderr.read()))
            log = os.path.join(folder, "line.jsonl")
            checked = subprocess.run(["jq", "-e", "-c", 'select((.t | test("^\\\\d{4}-\\\\d\\\\d-\\\\d\\\\dT[0-9:.]{12}[+-]\\\\d\\\\d:\\\\d\\\\d$")) '
                                      'and (.dir | IN("rx", "tx", "log")) and (.data | type == "string")) | .dir',
                                      log], capture_output=True, text=True, timeout=GUARD)
            lines = open(log, "rb").read().count(b"\n")
            if checked.returncode != 0 or len(checked.stdout.split()) != lines:
                fail("jq does not take every line of the log: %r %r" % (checked.stderr, open(log, "rb").read()[:300]))
            received = subprocess.run(["jq", "-j", 'select(.dir == "rx") | .data', log], capture_output=True,
                                      timeout=GUARD).stdout
            if not received.startswith(bytes(range(0x80)) + b"\\x80") or "grüß".encode() not in received:
                fail("the received bytes read back as %r" % received[:300])
            if '"log"' not in checked.stdout:
                fail("the script's log line is not in the log")
        finally:
            if pelmora.poll() is None:
                pelmora.kill()
            os.close(far_end)
            socat.terminate()
            socat.wait()


def main():
    program = os.path.abspath(sys.argv[1])
    check_headless_endings(program)
    check_window_script(program)
    check_socket(program)
    check_jsonl_log(program)
    print("automation: all checks passed")


if __name__ == "__main__":
    main()
