#!/usr/bin/env python3
"""The built program started from a shell, under X: --help and --version, bad options, a port named on the
command line, which opens at start with the command line's speed over the settings file's, and the
session log: a fast stream from the far end whole in the file, time-stamped lines appended, and a
log that cannot be written said once while the line goes on; a file sent from the command line, and a
paste (Shift+Insert) paced by the echo of a far end that echoes slowly, with keys typed meanwhile
arriving after it; and the keyboard back with the terminal after dialogs and menus.

Run under a fresh X display (tests/support/run-in-xvfb.sh). Usage: program_test.py PROGRAM
"""
import os
import re
import subprocess
import sys
import random
import resource
import select
import signal
import socket
import tempfile
import termios
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e_support import GUARD, fail, leave_by_menu, read_until, start_line, wait_for, wait_until_open, xdotool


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
            (["--emulation", "vt220", "/dev/ttyS0"], "pelmora: --emulation: 'vt220' is not vt100, vt52 or xterm\n"),
            ([""], "pelmora: an empty PORT names no port\n"),
            (["--config", "/dev/zero"], "pelmora: settings file /dev/zero: not a regular file\n")):
        result = subprocess.run([program, *arguments], capture_output=True, text=True, env=without_display(),
                                timeout=GUARD)
        if result.returncode != 2 or result.stderr != message or result.stdout:
            fail("%s: status %d, stderr %r, stdout %r" % (arguments, result.returncode, result.stderr, result.stdout))


class Session:
    """Pelmora started on one end of a socat pair with the given options; the far end is raw."""

    def __init__(self, program, folder, options, settings=None, preexec_fn=None):
        self.folder = folder
        self.socat, self.near, far = start_line(folder)
        if settings is not None:
            with open(os.path.join(folder, "pelmora.ini"), "w") as ini:
                ini.write(settings)
        self.far_end = os.open(far, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.far_end)
        self.pelmora = subprocess.Popen([program, *options, self.near], cwd=folder, preexec_fn=preexec_fn)

    def close(self):
        if self.pelmora.poll() is None:
            self.pelmora.kill()
            self.pelmora.wait()
        os.close(self.far_end)
        self.socat.terminate()
        self.socat.wait()


def check_port_opens_at_start(program):
    """The settings file says 9600; the command line's 19200 wins, and the port is open without a click."""
    with tempfile.TemporaryDirectory(prefix="pelmora-cli-") as folder:
        session = Session(program, folder, ["-b", "19200"], "[ComPort1]\nPort=/dev/null-not-this\nBaudRate=9600\n")
        try:
            # Nobody clicks "Open Port" here.
            if not wait_until_open(session.far_end).endswith(b"\x1b[1;1R"):
                fail("the terminal's first answer is not the caret at row 1, column 1")
            near_fd = os.open(session.near, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            speed = termios.tcgetattr(near_fd)[5]
            os.close(near_fd)
            if speed != termios.B19200:
                fail("the line runs at speed code %d, not 19200" % speed)
            leave_by_menu(session.pelmora)
        finally:
            session.close()


def file_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def check_session_log(program):
    """4 MiB of every byte value from the far end as fast as the pty takes them: the raw log holds them
    whole and in order within a second of their arrival. A second run appends time-stamped lines."""
    with tempfile.TemporaryDirectory(prefix="pelmora-log-") as folder:
        log = os.path.join(folder, "session.log")
        with open(log, "wb") as earlier:
            earlier.write(b"earlier\n")
        stream = random.Random(5).randbytes(4 * 1024 * 1024)
        session = Session(program, folder, ["--log", log])
        try:
            wait_until_open(session.far_end)
            # A query sent again while the program was still opening reaches the log late on a slow
            # (sanitized) build: the stream starts once the log has stood still for a second.
            start = -1
            while file_size(log) != start:
                start = file_size(log)
                read_until(session.far_end, rb"(?!)", 1.0)  # a second of late answers, off the line
            writer = threading.Thread(target=lambda: os.write(session.far_end, stream) and None)
            writer.start()
            while writer.is_alive():  # what the terminal answers to sequences in the stream
                read_until(session.far_end, rb"$^", 0.05)
            writer.join()
            wait_for(lambda: file_size(log) >= start + len(stream), "the log never held the whole stream")
            with open(log, "rb") as written:
                content = written.read()
            if not content.startswith(b"earlier\n"):
                fail("the log was not appended to")
            if content[start:] != stream:
                fail("the log's %d bytes differ from the %d sent" % (len(content) - start, len(stream)))
            leave_by_menu(session.pelmora)
        finally:
            session.close()

        before = file_size(log)
        session = Session(program, folder, ["--timestamps"], "[Pelmora]\nLog=%s\n" % log)
        try:
            wait_until_open(session.far_end)
            os.write(session.far_end, b"\r\nlogin: ")
            time.sleep(0.1)
            os.write(session.far_end, b"root\r\n")
            # Ended by a signal, as a shell's kill does: the log must still be written to its end.
            time.sleep(0.1)
            session.pelmora.send_signal(signal.SIGTERM)
            if session.pelmora.wait(timeout=GUARD) != 0:
                fail("Pelmora did not end cleanly on SIGTERM")
        finally:
            session.close()
        with open(log, "rb") as written:
            content = written.read()
        tail = content[before:]
        stamp = rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d "
        # The raw stream before ended inside a line; the text log starts a line of its own.
        new_line = b"" if content[before - 1:before] == b"\n" else b"\n"
        if not re.fullmatch(re.escape(new_line) + stamp + rb"(\x1b\[6n)+\r\n" + stamp + rb"login: root\r\n", tail):
            fail("the time-stamped log reads %r" % tail)


def no_file_may_grow():
    """A file size limit of 0 stands for a full disk: every write to a file fails (EFBIG)."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))


def check_unwritable_log(program):
    """A full disk: one message box, and the terminal keeps answering the far end."""
    with tempfile.TemporaryDirectory(prefix="pelmora-full-") as folder:
        session = Session(program, folder, ["--log", "session.log"], preexec_fn=no_file_may_grow)
        try:
            wait_until_open(session.far_end)
            wait_for(lambda: len(xdotool("search", "--onlyvisible", "--name", "^Pelmora$").split()) == 2,
                     "no message box said the log cannot be written")
            os.write(session.far_end, b"still here\x1b[6n")
            if read_until(session.far_end, rb"R", GUARD) != b"\x1b[1;11R":
                fail("the line stopped working after the log failed")
            time.sleep(0.5)
            if len(xdotool("search", "--onlyvisible", "--name", "^Pelmora$").split()) != 2:
                fail("the failure was said more than once")
            session.pelmora.send_signal(signal.SIGTERM)
            if session.pelmora.wait(timeout=GUARD) != 0:
                fail("Pelmora did not end cleanly on SIGTERM")
        finally:
            session.close()


def check_send_file(program):
    """--send: the file reaches the far end unchanged (its LF line ends too), paced by lines."""
    with tempfile.TemporaryDirectory(prefix="pelmora-send-") as folder:
        content = b"".join(b"line %d \x00\xff\n" % number for number in range(200))
        with open(os.path.join(folder, "script.txt"), "wb") as script:
            script.write(content)
        session = Session(program, folder, ["--send", "script.txt", "--line-delay", "1"])
        try:
            got = read_until(session.far_end, re.escape(content[-12:]), GUARD)
            if got != content:
                fail("the far end received %d bytes that differ from the file's %d" % (len(got), len(content)))
            leave_by_menu(session.pelmora)
        finally:
            session.close()


def pelmora_windows():
    """How many windows named Pelmora are shown; xdotool fails when there is none yet."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Pelmora$"], capture_output=True,
                            text=True, timeout=GUARD)
    return len(result.stdout.split())


def ends_cleanly(pelmora, what):
    try:
        status = pelmora.wait(timeout=GUARD)
    except subprocess.TimeoutExpired:
        pelmora.kill()
        pelmora.wait()
        fail("%s: the signal did not end Pelmora" % what)
    if status != 0:
        fail("%s: Pelmora ended with status %d" % (what, status))


def silent_server():
    """A listener whose backlog is full: a connect to it waits until its own time-out."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    fillers = []
    while True:
        filler = socket.socket()
        filler.setblocking(False)
        filler.connect_ex(listener.getsockname())
        fillers.append(filler)
        if not select.select([], [filler], [], 0.2)[1]:
            return listener, fillers


def check_signals_before_the_main_loop(program):
    """SIGTERM, SIGINT and SIGHUP end the program at once also while a box of its start is open and
    while a network port named on the command line connects; the session log still has all the line
    sent, to the last block before the signal."""
    with tempfile.TemporaryDirectory(prefix="pelmora-signal-") as folder:
        missing = subprocess.Popen([program, os.path.join(folder, "ttyNOPE")], cwd=folder)
        wait_for(lambda: pelmora_windows() == 2, "no box said the port cannot be opened")
        missing.send_signal(signal.SIGTERM)
        ends_cleanly(missing, "SIGTERM during the box of a port that cannot be opened")

        fifo = os.path.join(folder, "fifo")
        os.mkfifo(fifo)
        session = Session(program, folder, ["--log", "session.log", "--send", fifo])
        try:
            wait_until_open(session.far_end)
            wait_for(lambda: pelmora_windows() == 2, "no box said the FIFO cannot be sent")
            os.write(session.far_end, b"during the box\x1b[6n")
            if not read_until(session.far_end, rb"R", GUARD).endswith(b"R"):
                fail("the terminal did not answer while the box was open")
            session.pelmora.send_signal(signal.SIGINT)
            ends_cleanly(session.pelmora, "SIGINT during the box of a FIFO to send")
        finally:
            session.close()
        with open(os.path.join(folder, "session.log"), "rb") as log:
            if not log.read().endswith(b"during the box\x1b[6n"):
                fail("the session log lost what came during the box")

        listener, fillers = silent_server()
        try:
            name = "rfc2217://127.0.0.1:%d" % listener.getsockname()[1]
            connecting = subprocess.Popen([program, name], cwd=folder)
            wait_for(lambda: pelmora_windows() == 1, "the window did not come up while connecting")
            connecting.send_signal(signal.SIGHUP)
            ends_cleanly(connecting, "SIGHUP while connecting at start")
        finally:
            for each in fillers:
                each.close()
            listener.close()


def check_start_told_without_a_terminal(program):
    """What the start has to tell goes to stderr; from a desktop, where stderr is no terminal, also in a
    box: a bad [Pelmora] value (then the program ends with status 2) and a --config file that does not
    exist yet (then it runs on)."""
    with tempfile.TemporaryDirectory(prefix="pelmora-desktop-") as folder:
        settings = os.path.join(folder, "pelmora.ini")
        with open(settings, "w") as ini:
            ini.write("[Pelmora]\nReconnect=maybe\n")
        message = "pelmora: ./pelmora.ini [Pelmora] Reconnect: 'maybe' is not Yes or No\n"
        # On a terminal: the line, and no box to wait for.
        main_end, terminal = os.openpty()
        status = subprocess.run([program], cwd=folder, stderr=terminal, timeout=GUARD).returncode
        said = read_until(main_end, re.escape(message.encode()).replace(b"\n", b"\r\n"), 1).replace(b"\r\n", b"\n")
        os.close(terminal)
        os.close(main_end)
        if status != 2 or said != message.encode():
            fail("on a terminal: status %d, stderr %r" % (status, said))
        # From a desktop: the box says it too, and the program ends once it is closed.
        desktop = subprocess.Popen([program], cwd=folder, stderr=subprocess.PIPE, text=True)
        wait_for(lambda: pelmora_windows() == 1, "no box said the bad value")
        box = xdotool("search", "--onlyvisible", "--name", "^Pelmora$").split()[0]
        xdotool("windowfocus", "--sync", box)
        xdotool("key", "Return")
        # Qt may add lines of its own once the box's application object exists.
        if desktop.wait(timeout=GUARD) != 2 or not desktop.stderr.read().startswith(message):
            fail("from a desktop: the bad value did not end the start with its line")

        missing = os.path.join(folder, "new.ini")
        session = Session(program, folder, ["-c", missing])
        try:
            wait_until_open(session.far_end)
            wait_for(lambda: pelmora_windows() == 2, "no box said the settings file does not exist")
            session.pelmora.send_signal(signal.SIGTERM)
            ends_cleanly(session.pelmora, "SIGTERM with the box of a missing settings file")
        finally:
            session.close()


def slow_echo(far_end, lines, report):
    """Echoes each line (up to its CR) after 0.3 s, and notes a byte that arrived before the echo."""
    received = b""
    for _ in range(lines):
        line = read_until(far_end, rb"\r", GUARD)
        received += line
        time.sleep(0.3)
        ready, _, _ = select.select([far_end], [], [], 0)
        if ready:
            report.append("a byte came before line %r was echoed" % line)
        os.write(far_end, line + b"\n")
    report.append(received)


def check_paced_paste(program):
    with tempfile.TemporaryDirectory(prefix="pelmora-paste-") as folder:
        session = Session(program, folder, ["--wait-echo"])
        clipboard = None
        try:
            wait_until_open(session.far_end)
            clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            clipboard.stdin.write(b"show version\nshow interfaces\r\nexit\n")
            clipboard.stdin.close()
            report = []
            echo = threading.Thread(target=slow_echo, args=(session.far_end, 3, report))
            echo.start()
            window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Pelmora$").split()[0]
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "shift+Insert")
            time.sleep(0.1)
            xdotool("type", "--delay", "20", "xyz")
            echo.join()
            typed = read_until(session.far_end, rb"xyz", GUARD)
            if report[:-1]:
                fail(report[0])
            if report[-1] != b"show version\rshow interfaces\rexit\r" or typed != b"xyz":
                fail("the far end received %r, then %r" % (report[-1], typed))
            leave_by_menu(session.pelmora)
        finally:
            if clipboard:
                clipboard.kill()
                clipboard.wait()
            session.close()


def check_focus_after_dialogs(program):
    """After a dialog or a menu run from the keyboard, typed keys reach the line, not the menu bar."""
    with tempfile.TemporaryDirectory(prefix="pelmora-focus-") as folder:
        session = Session(program, folder, [])
        try:
            wait_until_open(session.far_end)
            window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Pelmora$").split()[0]
            xdotool("windowfocus", "--sync", window)
            for keys, what in ((["alt+o", "c", "Return"], "Options > Configure Terminal, closed with Enter"),
                               (["alt+h", "a", "Return"], "Help > About, closed with Enter"),
                               (["alt+a", "Escape"], "the Actions menu, left with Escape"),
                               (["alt+o", "w"], "Options > Line Wrap")):
                for key in keys:
                    time.sleep(0.3)  # the dialog or menu is up before its key
                    xdotool("key", key)
                time.sleep(0.3)
                xdotool("type", "--delay", "20", "ok")
                typed = read_until(session.far_end, rb"ok", 5)
                if typed != b"ok":
                    fail("after %s typed keys did not reach the line (%r)" % (what, typed))
            leave_by_menu(session.pelmora)
        finally:
            session.close()


def main():
    program = os.path.abspath(sys.argv[1])
    check_help_and_bad_options(program)
    check_port_opens_at_start(program)
    check_session_log(program)
    check_unwritable_log(program)
    check_send_file(program)
    check_signals_before_the_main_loop(program)
    check_start_told_without_a_terminal(program)
    check_paced_paste(program)
    check_focus_after_dialogs(program)
    print("PASS")


if __name__ == "__main__":
    main()
