#!/usr/bin/env python3
"""Getting text out of the built program's terminal, under X, with xdotool and xclip: a drag, a double
and a triple click select, the X PRIMARY selection has the text at once and Ctrl+Shift+C or
Ctrl+Insert put it on the clipboard without sending anything to the line; wrapped lines join, a drag
past the top runs into the history, the xterm emulation copies wide characters once, a selection
follows its text as new data scrolls it, the find bar brings a match in the history into view, and
the right button's menu selects everything; the time-stamp gutter shows times beside rows with text,
and each --map changes what the far end gets and the screen shows, the log holding what was
received raw and what was sent as mapped.

Run under a fresh X display (tests/support/run-in-xvfb.sh). Usage: text_out_test.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e_support import GUARD, fail, leave_by_menu, read_until, start_line, wait_for, wait_until_open, xdotool

LIME = b"\x00\xff\x00"  # the main window's terminal writes in lime


def screenshot():
    """The screen as (width, height, rows of RGB bytes)."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                          timeout=GUARD, check=True).stdout
    fields = data.split(maxsplit=4)  # P6 width height maxval pixels
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4]
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def lime_blocks(rows):
    """The top-left corners of solid lime areas, found row by row: (x, y) of each first lime run."""
    corners = []
    for y, row in enumerate(rows):
        at = row.find(LIME)
        while at >= 0:
            if at % 3 == 0:
                x = at // 3
                above = rows[y - 1][x * 3:x * 3 + 3] if y > 0 else b""
                left = row[x * 3 - 3:x * 3] if x > 0 else b""
                if above != LIME and left != LIME:
                    corners.append((x, y))
            at = row.find(LIME, at + 3)
    return corners


class Terminal:
    """Pelmora on one end of a socat pair, with the cell geometry of its terminal measured on screen."""

    def __init__(self, program, folder, options):
        self.socat, near, far = start_line(folder)
        self.far_end = os.open(far, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.far_end)
        self.pelmora = subprocess.Popen([program, *options, near], cwd=folder)
        wait_until_open(self.far_end)
        self.window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Pelmora$").split()[0]
        xdotool("windowfocus", "--sync", self.window)
        # Two inverted blanks at known cells show where the grid is and how big a cell is.
        self.write(b"\x1b[2J\x1b[H\x1b[7m \x1b[3;11H \x1b[0m\x1b[6n")
        read_until(self.far_end, rb"R", GUARD)
        corners = []

        def found():
            corners[:] = lime_blocks(screenshot()[2])
            return len(corners) == 2

        wait_for(found, "the two inverted cells never showed")
        (x1, y1), (x2, y2) = sorted(corners, key=lambda corner: corner[1])
        self.left, self.top = x1, y1
        self.width, self.height = (x2 - x1) / 10, (y2 - y1) / 2

    def write(self, data):
        os.write(self.far_end, data)

    def show(self, data):
        """A clear screen with data on it, once the terminal has taken it all."""
        self.write(b"\x1b[2J\x1b[H" + data + b"\x1b[6n")
        if not read_until(self.far_end, rb"\x1b\[\d+;\d+R", GUARD).endswith(b"R"):
            fail("the terminal did not answer after the text")

    def point(self, column, row, edge=0.5):
        """Screen pixel of a cell (from 1): its middle, or its left edge's side with edge 0.1."""
        return (str(int(self.left + (column - 1 + edge) * self.width)),
                str(int(self.top + (row - 0.5) * self.height)))

    def close(self):
        if self.pelmora.poll() is None:
            self.pelmora.kill()
            self.pelmora.wait()
        os.close(self.far_end)
        self.socat.terminate()
        self.socat.wait()


def selection(which):
    result = subprocess.run(["xclip", "-o", "-selection", which], capture_output=True, timeout=GUARD)
    return result.stdout.decode("utf-8", errors="replace") if result.returncode == 0 else None


def clear_selections():
    for which in ("primary", "clipboard"):
        subprocess.run(["xclip", "-selection", which, "-i", "/dev/null"], timeout=GUARD, check=True)


def expect_selection(which, text, title):
    got = []

    def arrived():
        got[:] = [selection(which)]
        return got[0] == text

    deadline = time.monotonic() + 5
    while not arrived() and time.monotonic() < deadline:
        time.sleep(0.05)
    if got[0] != text:
        fail("%s: the %s selection holds %r, not %r" % (title, which, got[0], text))


def drag(terminal, start, end):
    xdotool("mousemove", "--sync", *start, "mousedown", "1")
    xdotool("mousemove", "--sync", *end)
    xdotool("mouseup", "1")


def clicks(terminal, at, count):
    xdotool("mousemove", "--sync", *at, "click", "--repeat", str(count), "--delay", "60", "1")


def nothing_sent(terminal, title):
    terminal.write(b"\x1b[6n")
    answer = read_until(terminal.far_end, rb"\x1b\[\d+;\d+R", GUARD)
    if not answer.startswith(b"\x1b["):
        fail("%s: the line got %r before the terminal's answer" % (title, answer))


def check_selections(program, folder):
    terminal = Terminal(program, folder, ["--history", "200"])
    try:
        cases = (
            ("a drag selects characters", b"hello world", lambda t: drag(t, t.point(1, 1, 0.1), t.point(5, 1, 0.9)),
             "hello"),
            ("a double click selects a word", b"ls foo_bar9,baz",
             lambda t: clicks(t, t.point(6, 1), 2), "foo_bar9"),
            ("a triple click selects a wrapped line whole", b"0123456789" * 10 + b"\r\nnext",
             lambda t: clicks(t, t.point(5, 2), 3), "0123456789" * 10),
            ("rows end in a line break without their trailing blanks", b"one   \r\ntwo",
             lambda t: drag(t, t.point(1, 1, 0.1), t.point(3, 2, 0.9)), "one\ntwo"),
            ("Latin-1 as shown", b"gr\xfc\xdfe", lambda t: clicks(t, t.point(2, 1), 2), "gr\u00fc\u00dfe"),
        )
        for title, text, action, expected in cases:
            clear_selections()
            terminal.show(text)
            action(terminal)
            expect_selection("primary", expected, title)
            xdotool("key", "ctrl+shift+c")
            expect_selection("clipboard", expected, title + ", copied")
            nothing_sent(terminal, title)

        # New data scrolls the selection up the screen; it stays on its text, and Ctrl+Insert copies it.
        clear_selections()
        terminal.show(b"top\r\nselected line\r\nbelow")
        clicks(terminal, terminal.point(3, 2), 3)
        expect_selection("primary", "selected line", "the line to follow")
        terminal.write(b"\x1b[24;1H\r\nnew 1\r\nnew 2\r\nnew 3")
        xdotool("key", "ctrl+Insert")
        expect_selection("clipboard", "selected line", "a selection scrolled by new data")
        nothing_sent(terminal, "Ctrl+Insert")

        # A drag past the top runs on into the history.
        clear_selections()
        terminal.show(b"".join(b"\r\nL%d" % number for number in range(1, 61)))
        xdotool("mousemove", "--sync", *terminal.point(3, 2, 0.9), "mousedown", "1")
        xdotool("mousemove", "--sync", terminal.point(1, 1)[0], str(int(terminal.top - 3 * terminal.height)))
        time.sleep(0.6)  # the view moves a row every 50 ms while the pointer is past the edge
        xdotool("mouseup", "1")
        time.sleep(0.3)
        text = selection("primary") or ""
        lines = text.split("\n")
        first = int(lines[0][1:]) if lines[0][1:].isdigit() else 99
        # Row 1 shows L37 and row 2 L38: the history's rows come before them.
        if first >= 37 or text != "\n".join("L%d" % n for n in range(first, 39)):
            fail("the drag into the history selected %r" % text)

        # The find bar: the match in the history is brought a third of the way down the window.
        terminal.show(b"".join(b"\r\n" + (b"boot: Kernel panic %d" if n == 15 else b"log %d") % n
                               for n in range(1, 61)))
        xdotool("key", "ctrl+shift+s")
        time.sleep(0.3)
        xdotool("type", "--delay", "20", "kernel PANIC")
        xdotool("key", "Escape")
        clear_selections()
        clicks(terminal, terminal.point(3, 8), 3)
        expect_selection("primary", "boot: Kernel panic 15", "the find bar's match in the history")
        nothing_sent(terminal, "the find bar")

        # The right button's menu: Select All takes the history and the screen.
        clear_selections()
        terminal.show(b"menu text")
        xdotool("mousemove", "--sync", *terminal.point(3, 3), "click", "3")
        time.sleep(0.4)
        xdotool("key", "a")
        # The history holds the rows earlier cases scrolled off: the first of them, up to L36.
        wait_for(lambda: (selection("primary") or "").startswith("top\nselected line\nbelow\n") and
                 selection("primary").endswith("\nlog 35\nlog 36\nmenu text"), "Select All from the menu")
        leave_by_menu(terminal.pelmora)
    finally:
        terminal.close()


def check_wide_characters(program, folder):
    terminal = Terminal(program, folder, ["--emulation", "xterm"])
    try:
        clear_selections()
        terminal.show("a\u6f22\u5b57b c".encode())
        drag(terminal, terminal.point(2, 1, 0.1), terminal.point(5, 1, 0.9))
        expect_selection("primary", "\u6f22\u5b57", "wide characters")
        clicks(terminal, terminal.point(2, 1), 2)
        expect_selection("primary", "a\u6f22\u5b57b", "a word with wide characters")
        leave_by_menu(terminal.pelmora)
    finally:
        terminal.close()


def check_timestamp_gutter(program, folder):
    """Rows with text have a time beside them, left of the grid; an empty row has none."""
    terminal = Terminal(program, folder, ["--screen-timestamps"])
    try:
        terminal.show(b"one\r\n\r\nthree")
        time.sleep(0.3)
        rows = screenshot()[2]

        def stamped(row):
            top, bottom = int(terminal.top + (row - 1) * terminal.height), int(terminal.top + row * terminal.height)
            left = int(terminal.left) - 80  # the gutter's time is wider than this
            return any(rows[y][left * 3:(int(terminal.left) - 2) * 3].strip(b"\x00") for y in range(top, bottom))

        if [stamped(row) for row in (1, 2, 3)] != [True, False, True]:
            fail("the gutter shows times on rows %r" % [stamped(row) for row in (1, 2, 3)])
        terminal.write(b"\x1b[6n")
        if read_until(terminal.far_end, rb"R", GUARD) != b"\x1b[3;6R":
            fail("with the gutter the caret is not where the device put it")
        leave_by_menu(terminal.pelmora)
    finally:
        terminal.close()


def check_line_end_maps(program, folder):
    """Each --map: what the far end gets for Enter and Ctrl+J, the screen's text for what it sent, and
    the log: received bytes raw, sent bytes as mapped."""
    cases = (
        ("no map", "", b"\r\n", "cb\n d"),
        ("ICRNL and ONLCR", "ICRNL,ONLCR", b"\r\r\n", "ab\n  c\n   d"),
        ("IGNCR and OCRNL", "igncr ocrnl", b"\n\n", "abc\n   d"),
        ("INLCRNL and OLFCR", "INLCRNL,OLFCR", b"\r\r", "cb\nd"),
    )
    for title, flags, typed, shown in cases:
        log = os.path.join(folder, "map.log")
        options = ["--log", log, "--log-sent", "--log-truncate"] + (["--map", flags] if flags else [])
        terminal = Terminal(program, folder, options)
        try:
            terminal.show(b"ab\rc\nd")
            clear_selections()
            xdotool("mousemove", "--sync", *terminal.point(3, 3), "click", "3")
            time.sleep(0.4)
            xdotool("key", "a")  # Select All
            expect_selection("primary", shown, title + ": the screen")
            xdotool("key", "Return", "ctrl+j", "z")
            got = read_until(terminal.far_end, rb"z", GUARD)
            if got != typed + b"z":
                fail("%s: the far end got %r, not %r" % (title, got, typed + b"z"))
            leave_by_menu(terminal.pelmora)
            with open(log, "rb") as logged:
                content = logged.read()
            if b"\x1b[Hab\rc\nd" not in content or typed + b"z" not in content:
                fail("%s: the log holds %r" % (title, content[-80:]))
        finally:
            terminal.close()


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="pelmora-text-") as folder:
        check_selections(program, folder)
    with tempfile.TemporaryDirectory(prefix="pelmora-text-") as folder:
        check_wide_characters(program, folder)
    with tempfile.TemporaryDirectory(prefix="pelmora-text-") as folder:
        check_timestamp_gutter(program, folder)
    with tempfile.TemporaryDirectory(prefix="pelmora-text-") as folder:
        check_line_end_maps(program, folder)
    print("PASS")


if __name__ == "__main__":
    main()
