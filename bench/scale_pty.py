#!/usr/bin/env python3
"""Pelmora and mc side by side on one large directory, both panels in it,
each in an 80x25 pseudo-terminal: start-up to a full screen, peak memory,
Ctrl+R (re-read), a burst of 1,000 Down keys written at once, and F1 (help
open) in bytes against the least floor that terminal_bytes_pty.py computes.

Each program gets the cursor keys a terminal would send it: "ESC O B" for
Down once it has switched the cursor keys to application mode (DECCKM, as
mc does), "ESC [ B" otherwise. mc reads "ESC [ B" in application mode as
Esc-[ and a typed B (the Bs land on its command line and the panel does not
move), so a burst in the other form measures nothing. After the burst the
entry under each one's cursor is read from its mini-status and counted in
the list as that program shows it ("burst keys taken": 1000 when no key
was dropped), so the two end screens are known to stand on the same entry.

The two programs alternate, round by round; the medians and their ratio
(Pelmora / mc) are printed. Times are CPU times of the process (user and
system, from /proc) and the wall time until the screen stood still; memory
is the peak resident set (VmHWM), and the bytes an entry a panel are what
it grows beyond the peak in a directory of no images, over both panels'
entries. mc runs with a fresh HOME (its default
settings) and without its subshell (-u).

This is a report, never a test: it exits 0 whatever the figures are.

Usage: bench/scale_pty.py BUILD_DIR [--files N] [--rounds N] [--screens DIR]
"""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_bytes_pty import COLUMNS, ROWS, least_bytes, pyte  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
# Private mode sets and resets: "CSI ? 1 h" is application cursor keys.
PRIVATE_MODES = re.compile(rb"\x1b\[\?([0-9;]*)([hl])")
IMAGE_NAME = re.compile(r"g(\d{7})\.trd")


class Run:
    def __init__(self, argv, directory, home):
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.start = time.monotonic()
        self.application_cursor = False
        self.tail = b""
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(directory)
            os.environ["TERM"] = "xterm-256color"
            os.environ["HOME"] = home
            for v in ("DISPLAY", "WAYLAND_DISPLAY", "MC_SID", "MC_TMPDIR"):
                os.environ.pop(v, None)
            os.execv(argv[0], argv)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        os.kill(pid, signal.SIGWINCH)

    def drain(self, quiet=0.4, deadline=60.0):
        """Reads until quiet for `quiet` seconds; the bytes and the time of the last one."""
        got, last = 0, time.monotonic()
        end = last + deadline
        while time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], quiet)
            if not ready:
                break
            try:
                data = os.read(self.fd, 1 << 16)
            except OSError:
                break
            if not data:
                break
            got += len(data)
            last = time.monotonic()
            self.stream.feed(data)
            self.watch_modes(data)
        return got, last

    def watch_modes(self, data):
        # A sequence may be split between two reads: the end of the last
        # read is looked at again.
        text = self.tail + data
        for params, final in PRIVATE_MODES.findall(text):
            if b"1" in params.split(b";"):
                self.application_cursor = final == b"h"
        self.tail = text[-16:]

    def key(self, letter):
        """A cursor key (b"B" Down, b"H" Home) as the terminal would send it now."""
        return (b"\x1bO" if self.application_cursor else b"\x1b[") + letter

    def text(self):
        return ["".join(self.screen.buffer[y][x].data for x in range(COLUMNS)) for y in range(ROWS)]

    def entry_under_cursor(self, listed_before):
        """The place of the entry the mini-status names, counted from the
        list's first entry; None when it names no image."""
        # The mini-status is the last row of the panel's frame that names an image.
        for line in reversed(self.text()):
            found = IMAGE_NAME.findall(line[:COLUMNS // 2])
            if found:
                return int(found[0]) + listed_before
        return None

    def cpu(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK

    def peak_kb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def cells(self):
        out = []
        for y in range(ROWS):
            line = self.screen.buffer[y]
            for x in range(COLUMNS):
                c = line[x]
                out.append((c.data, c.fg, c.bg, c.bold, getattr(c, "blink", False), c.reverse))
        return out

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.fd)


def measure(argv, work, home, reread_keys, listed_before, screen_file):
    r = Run(argv, work, home)
    try:
        _, last = r.drain(quiet=1.0)
        m = {"start wall s": last - r.start, "start CPU s": r.cpu()}
        before = r.cpu()
        for _ in range(reread_keys):
            os.write(r.fd, b"\x12")  # Ctrl+R
            r.drain(quiet=0.5)
        m["Ctrl+R CPU s"] = (r.cpu() - before) / reread_keys
        m["peak MB"] = r.peak_kb() / 1024
        start_cells = r.cells()
        cursor = (r.screen.cursor.y, r.screen.cursor.x)
        at = max(0, cursor[0] * COLUMNS + cursor[1] - 1)
        os.write(r.fd, r.key(b"B") * 1000)
        sent, _ = r.drain(quiet=0.5)
        taken = r.entry_under_cursor(listed_before)
        m["burst keys taken"] = taken if taken is not None else float("nan")
        if screen_file:
            with open(screen_file, "w") as f:
                f.write("\n".join(r.text()) + "\n")
        least, _ = least_bytes(start_cells, r.cells(), cursor, (r.screen.cursor.y, r.screen.cursor.x),
                               not r.screen.cursor.hidden, start_cells[at][1:])
        m["burst bytes/key"] = sent / 1000
        m["burst / least floor"] = sent / least if least else float("nan")
        os.write(r.fd, r.key(b"H"))  # Home
        r.drain()
        # Full-window changes: help opened and closed, the drive menu
        # opened and closed (Alt+F1; mc has its own there).
        for name, key in (("F1", b"\x1bOP"), ("Esc", b"\x1b"), ("Alt+F1", b"\x1b[1;3P"), ("Esc ", b"\x1b")):
            before_cells = r.cells()
            cursor = (r.screen.cursor.y, r.screen.cursor.x)
            at = max(0, cursor[0] * COLUMNS + cursor[1] - 1)
            os.write(r.fd, key)
            sent, _ = r.drain(quiet=0.5)
            least, _ = least_bytes(before_cells, r.cells(), cursor, (r.screen.cursor.y, r.screen.cursor.x),
                                   not r.screen.cursor.hidden, before_cells[at][1:])
            m[f"{name.strip()}{' again' if name.endswith(' ') else ''} bytes"] = sent
            m[f"{name.strip()}{' again' if name.endswith(' ') else ''} / least"] = sent / least if least else float("nan")
        return m
    finally:
        r.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--files", type=int, default=100000)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--rereads", type=int, default=3)
    p.add_argument("--screens", help="a directory for each program's screen after the first burst")
    o = p.parse_args()
    program = os.path.join(os.path.abspath(o.build), "pelmora")
    mc = shutil.which("mc")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} has not been built")
    if not mc:
        sys.exit("mc is missing: apt-get install mc")
    base = tempfile.mkdtemp(prefix="pelmora-scale-")
    try:
        work = os.path.join(base, "images")
        home = os.path.join(base, "home")
        os.makedirs(work)
        os.makedirs(home)
        for i in range(o.files):
            with open(os.path.join(work, f"g{(i * 7919) % o.files:07d}.trd"), "w") as f:
                f.write("x")
        # The program's own directory is the right panel's: a copy of it in
        # the directory puts both panels there, as mc's two arguments do.
        for name in ("pelmora", "Pelmora.hlp"):
            shutil.copy2(os.path.join(os.path.abspath(o.build), name), work)
        sides = {"pelmora": [os.path.join(work, "pelmora")], "mc": [mc, "-u", work, work]}
        # Entries each lists before the first image: Pelmora "..", mc ".."
        # and the two files of the program beside the images.
        listed_before = {"pelmora": 1, "mc": 3}
        if o.screens:
            os.makedirs(o.screens, exist_ok=True)
        # One start of each first: the caches are warm, and the program has
        # written its favourites file beside itself, as after any first start.
        for argv in sides.values():
            warm = Run(argv, work, home)
            warm.drain(quiet=1.0)
            warm.close()
        # A collection that was not changed a moment ago.
        settled = time.time() - 60
        os.utime(work, (settled, settled))
        # Each program's peak in a directory of no images: what the entries
        # add beyond it, over two panels, is the cost of an entry a panel.
        empty = os.path.join(base, "empty")
        os.makedirs(empty)
        for name in ("pelmora", "Pelmora.hlp"):
            shutil.copy2(os.path.join(os.path.abspath(o.build), name), empty)
        empty_sides = {"pelmora": [os.path.join(empty, "pelmora")], "mc": [mc, "-u", empty, empty]}
        base_kb = {}
        for name, argv in empty_sides.items():
            r = Run(argv, empty, home)
            try:
                r.drain(quiet=1.0)
                os.write(r.fd, b"\x12")  # Ctrl+R, as the measured runs do
                r.drain(quiet=0.5)
                base_kb[name] = r.peak_kb()
            finally:
                r.close()
        got = {k: [] for k in sides}
        for round_ in range(o.rounds):
            for name, argv in sides.items():
                screen_file = os.path.join(o.screens, f"{name}-burst.txt") if o.screens and round_ == 0 else None
                m = measure(argv, work, home, o.rereads, listed_before[name], screen_file)
                m["bytes an entry a panel"] = (m["peak MB"] * 1024 - base_kb[name]) * 1024 / (2 * o.files)
                got[name].append(m)
        print(f"{o.files} files, {COLUMNS}x{ROWS}, medians of {o.rounds} alternating rounds")
        print(f"{'measure':20} {'pelmora':>10} {'mc':>10} {'ratio':>6}")
        for key in got["pelmora"][0]:
            a = statistics.median(m[key] for m in got["pelmora"])
            b = statistics.median(m[key] for m in got["mc"])
            ratio = a / b if b else float("nan")
            print(f"{key:20} {a:10.3f} {b:10.3f} {ratio:6.3g}")
    finally:
        shutil.rmtree(base, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
