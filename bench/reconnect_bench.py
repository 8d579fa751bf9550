#!/usr/bin/env python3
"""Reconnect after a lost line: Pelmora beside tio, the same rounds in one run.

Each program is started on a device node /dev/ttyUSB<n> that is a symbolic link to a pty slave (root
is needed to make it). A round pulls the line (the pty master closes: the kernel hangs the slave up,
as for an unplugged adapter) and removes the node, leaves the program waiting for WAIT seconds, then
makes a new pty and the node again. Measured:

- return: from the node's creation to the program holding a descriptor on the new slave with the
  line configured (raw: the harness reads the slave's termios through the master), looked at every
  0.2 ms;
- wake-ups per second while waiting: context switches of all the program's threads (voluntary and
  not, /proc/PID/task/*/status) over the wait, divided by its length; for Pelmora also the same
  count for the program started without a port, which is what it does anyway (its focused
  terminal's caret blinks).

Pelmora runs as users run it, at its default settings (reconnect on), the port named on the command
line; offscreen, since nothing is drawn that matters here. tio runs at its defaults too (it
reconnects by itself), under a pty of its own as in a terminal.
"""
import argparse
import os
import pty
import statistics
import subprocess
import sys
import termios
import threading
import time


def context_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def holds(pid, path):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                    return True
            except OSError:
                pass
    except FileNotFoundError:
        raise SystemExit(f"program {pid} ended")
    return False


def wait_until(condition, timeout, step=0.0002):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step)
    return False


class Line:
    """A pty pair whose slave is reachable as node (a symbolic link)."""

    def __init__(self, node):
        self.master, slave = os.openpty()
        self.slave_path = os.ttyname(slave)
        os.close(slave)  # the program under test is the only one to hold it
        self.node = node

    def configured(self):
        # A fresh pty is cooked; both programs make the line raw once they have opened it.
        return not termios.tcgetattr(self.master)[3] & termios.ICANON

    def plug(self):
        os.symlink(self.slave_path, self.node)

    def pull(self):
        os.close(self.master)
        os.unlink(self.node)


def drain(fd):
    try:
        while True:
            text = os.read(fd, 4096)
            if not text:
                break
            if os.environ.get("BENCH_VERBOSE"):
                sys.stderr.write(text.decode(errors="replace"))
    except OSError:
        pass


def run(name, start, node, rounds, wait):
    if os.path.lexists(node):
        raise SystemExit(f"{node} exists already")
    line = Line(node)
    line.plug()
    pid, terminal = start(node)
    print(f"{name}: pid {pid} on {line.slave_path}", file=sys.stderr)
    threading.Thread(target=drain, args=(terminal,), daemon=True).start()
    returns, rates = [], []
    try:
        if not wait_until(lambda: holds(pid, line.slave_path) and line.configured(), 20):
            raise SystemExit(f"{name} did not open {node}")
        time.sleep(1)  # the open at start ends (handlers, lamps) before the first pull
        for round_ in range(rounds):
            print(f"{name}: round {round_ + 1}", file=sys.stderr)
            old = line.slave_path
            line.pull()
            if not wait_until(lambda: not holds(pid, old), 10):
                raise SystemExit(f"{name} kept the lost line open")
            time.sleep(0.2)  # let the loss itself settle before counting
            before = context_switches(pid)
            time.sleep(wait)
            rates.append((context_switches(pid) - before) / wait)
            line = Line(node)
            begin = time.monotonic()
            line.plug()
            if not wait_until(lambda: holds(pid, line.slave_path) and line.configured(), 10):
                raise SystemExit(f"{name} did not reopen {node}")
            returns.append((time.monotonic() - begin) * 1000)
            time.sleep(0.5)
    finally:
        os.kill(pid, 15)
        os.waitpid(pid, 0)
        if os.path.lexists(node):
            os.unlink(node)
    return returns, rates


def idle_rate(start, wait):
    """Wake-ups per second of a program that has never opened a port: its own floor."""
    pid, terminal = start(None)
    threading.Thread(target=drain, args=(terminal,), daemon=True).start()
    try:
        time.sleep(2)
        before = context_switches(pid)
        time.sleep(wait)
        return (context_switches(pid) - before) / wait
    finally:
        os.kill(pid, 15)
        os.waitpid(pid, 0)


def pty_child(argv, env):
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    return pid, terminal


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="Pelmora's binary")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--wait", type=float, default=5.0, help="seconds waiting per round")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if os.geteuid() != 0:
        raise SystemExit("root is needed to make device nodes in /dev")

    folder = subprocess.run(["mktemp", "-d"], capture_output=True, text=True, check=True).stdout.strip()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=folder)

    def pelmora(node):
        port = [os.path.basename(node)] if node else []
        return pty_child([args.program] + port, dict(env, PWD=folder))

    def tio(node):
        return pty_child(["tio", node], env)

    os.chdir(folder)  # Pelmora's pelmora.ini (none: defaults) lives in the working folder
    results = {
        "Pelmora": run("Pelmora", pelmora, "/dev/ttyUSB97", args.rounds, args.wait),
        "tio": run("tio", tio, "/dev/ttyUSB98", args.rounds, args.wait),
    }
    floor = idle_rate(pelmora, args.wait)
    print(f"{args.rounds} rounds, {args.wait:g} s waiting each")
    print(f"Pelmora with no port ever opened (the terminal's caret blinking): {floor:.1f} wake-ups/s")
    print("| program | return median ms | return max ms | wake-ups/s while waiting, median | max |")
    print("|---|---|---|---|---|")
    for name, (returns, rates) in results.items():
        print(f"| {name} | {statistics.median(returns):.1f} | {max(returns):.1f} | "
              f"{statistics.median(rates):.1f} | {max(rates):.1f} |")


if __name__ == "__main__":
    main()
