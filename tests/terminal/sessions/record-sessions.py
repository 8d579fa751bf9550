#!/usr/bin/env python3
"""Records what full-screen programs send to an xterm: each program runs under `script` on a pty of
80x24 with TERM=xterm-256color in a UTF-8 locale, is driven by keystrokes typed once its output has
settled, and the bytes it wrote (script's output log) become one test file. The recording stops
before the program is told to quit, so each file ends on a screen worth comparing.

    python3 record-sessions.py OUTDIR [NAME...]     # names: vi top less menuconfig dialog

Needs vim, procps (top), less, kconfig-frontends-nox (kconfig-mconf), dialog and util-linux's script.
"""
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

COLUMNS, ROWS = 80, 24
HERE = os.path.dirname(os.path.abspath(__file__))


def settle(master, quiet=0.4, limit=10.0):
    """Reads (and drops) the program's output until it has been quiet for a while."""
    deadline = time.monotonic() + limit
    last = time.monotonic()
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                if not os.read(master, 65536):
                    return
            except OSError:
                return
            last = time.monotonic()
        elif time.monotonic() - last >= quiet:
            return


def record(command, keys, log_path, workdir, env_extra=None, quiet=0.4):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": workdir, "TERM": "xterm-256color",
           "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "COLUMNS": str(COLUMNS), "LINES": str(ROWS)}
    env.update(env_extra or {})
    child = subprocess.Popen(["script", "--quiet", "--flush", "--log-out", log_path, "--command", command],
                             stdin=slave, stdout=slave, stderr=slave, cwd=workdir, env=env,
                             start_new_session=True)
    os.close(slave)
    settle(master, quiet)
    for key in keys:
        if isinstance(key, float):
            time.sleep(key)
            settle(master, quiet)
            continue
        os.write(master, key.encode())
        settle(master, quiet)
    # Stop here: what follows a quit (leaving the alternate screen) would hide the screen above.
    os.killpg(child.pid, signal.SIGKILL)
    child.wait()
    os.close(master)
    strip_script_header(log_path)


def strip_script_header(path):
    """script writes a 'Script started' line (and a 'Script done' line) around the log; drop them."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"Script started"):
        data = data[data.index(b"\n") + 1:]
    end = data.rfind(b"\nScript done")
    if end >= 0:
        data = data[:end]
    with open(path, "wb") as f:
        f.write(data)


KCONFIG = """\
mainmenu "Board configuration"

menu "Serial console"
config CONSOLE_UART
\tbool "Console on the UART"
\tdefault y
config CONSOLE_BAUD
\tint "Baud rate"
\tdefault 115200
choice
\tprompt "Line ending"
config LINE_CRLF
\tbool "CR LF"
config LINE_LF
\tbool "LF"
endchoice
endmenu

config NETWORK
\tbool "Networking"
\tdefault y
config NET_DHCP
\tbool "DHCP client"
\tdepends on NETWORK
config WATCHDOG
\ttristate "Watchdog timer"
config LOG_LEVEL
\tint "Kernel log level"
\trange 0 7
\tdefault 4
"""


def sessions(workdir):
    shutil.copy(os.path.join(HERE, "sample.c"), os.path.join(workdir, "sample.c"))
    shutil.copy(os.path.join(HERE, "sample-colour.txt"), os.path.join(workdir, "sample-colour.txt"))
    with open(os.path.join(workdir, "Kconfig"), "w") as f:
        f.write(KCONFIG)
    esc = "\x1b"
    return {
        # Syntax colours, line numbers, a wide-character line, an insert, a delete and a join that
        # push lines, half a page down, two lines back up (reverse scroll) and an opened line.
        "vi": ("vim -N -u NONE -i NONE -c 'syntax on' -c 'set number' sample.c",
               ["5G", "o// inserted line • ü 漢字" + esc, "12G", "dd", "J", "u", "gg", "\x04", "jjj", "\x19",
                "\x19", "O" + esc, 1.5], None),
        # Colour mode, then the sort by memory and the task area scrolled.
        "top": ("top -d 1", ["z", "M", "x", 1.2], None),
        # ANSI colours passed through, a page forward, a search and a line back up (reverse scroll).
        "less": ("less -R sample-colour.txt", [" ", "/port" + "\r", "k", "k"], None),
        # The kernel's configuration menu, drawn with the DEC line-drawing set.
        "menuconfig": ("kconfig-mconf Kconfig", ["\x1b[B", "\r", "\x1b[B", " ", esc + esc, "\x1b[B", "\x1b[B"],
                       None),
        # A dialog menu drawn with Unicode box drawing instead of the DEC set.
        "dialog": ("dialog --title 'Port' --menu 'Choose a port' 15 50 6 ttyS0 'first UART' ttyUSB0 'USB' "
                   "ttyACM0 'modem' rfc2217 'network port • ünicode'", ["\x1b[B", "\x1b[B"],
                   {"NCURSES_NO_UTF8_ACS": "1"}),
    }


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    outdir = os.path.abspath(sys.argv[1])
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as workdir:
        table = sessions(workdir)
        for name in sys.argv[2:] or list(table):
            command, keys, env_extra = table[name]
            path = os.path.join(outdir, name + ".vt")
            record(command, keys, path, workdir, env_extra)
            print(f"{name}: {os.path.getsize(path)} bytes -> {path}")


if __name__ == "__main__":
    main()
