#!/usr/bin/env python3
"""Runs the real program in an 80x25 pseudo-terminal, both panels in a
directory of 10,000 images, and counts every byte it writes per key class:
Down x50, PgDn x10, End/Home x5 (End, Home alternating), Tab x10.

Each key class starts from a fresh program at the panel's first entry. The
bytes are fed to a terminal emulator (pyte, Debian's python3-pyte) to know
which cells each key changed; the floor is what those cells need at the
least: their glyphs, the shortest move (3 bytes, "ESC [ C") before every run
of changed cells after the first and the shortest colour change (4 bytes,
"ESC [ 5 m") wherever the colour changes along the runs. Printed per key:
the bytes, the floor and their ratio.

This is a report, never a test: it exits 0 whatever the counts are. It does
not run any other program of this kind; the floor is the only yardstick.

Usage: bench/terminal_bytes_pty.py BUILD_DIR [--files N] [--term TERM]
"""
import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

try:
    import pyte
except ImportError:  # Debian's package, when another Python runs the script
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import pyte
    except ImportError:
        sys.exit("pyte is missing: apt-get install python3-pyte")

COLUMNS, ROWS = 80, 25
KEYS = {
    "Down": (b"\x1b[B", 50),
    "PgDn": (b"\x1b[6~", 10),
    "End/Home": ((b"\x1b[F", b"\x1b[H"), 10),
    "Tab": (b"\t", 10),
}


class Program:
    """The program on the slave side of a pty; every byte it writes is
    counted and fed to the emulated screen."""

    def __init__(self, program, directory, term):
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(directory)
            os.environ["TERM"] = term
            os.environ.pop("DISPLAY", None)
            os.environ.pop("WAYLAND_DISPLAY", None)
            os.execv(program, [program])
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        os.kill(pid, signal.SIGWINCH)

    def drain(self, quiet=0.25, deadline=10.0):
        """Reads until the program has been quiet for `quiet` seconds."""
        got = 0
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], quiet)
            if not ready:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            got += len(data)
            self.stream.feed(data)
        return got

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


def floor_bytes(before, after):
    total, in_run, first_run, colour = 0, False, True, None
    for i, cell in enumerate(after):
        if i % COLUMNS == 0:
            in_run = False
        if cell == before[i]:
            in_run = False
            continue
        if not in_run and not first_run:
            total += 3
        in_run, first_run = True, False
        if cell[1:] != colour:
            if colour is not None:
                total += 4
            colour = cell[1:]
        total += len(cell[0].encode("utf-8"))
    return total


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--files", type=int, default=10000)
    p.add_argument("--term", default="xterm-256color")
    o = p.parse_args()
    program = os.path.join(os.path.abspath(o.build), "pelmora")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} has not been built")
    work = tempfile.mkdtemp(prefix="pelmora-keys-")
    try:
        for i in range(o.files):
            with open(os.path.join(work, f"g{(i * 7919) % o.files:07d}.trd"), "w") as f:
                f.write("x")
        print(f"{o.files} files, {COLUMNS}x{ROWS}, TERM={o.term}")
        print(f"{'key':10} {'keys':>5} {'bytes/key':>10} {'floor/key':>10} {'ratio':>6}")
        for name, (key, count) in KEYS.items():
            prog = Program(program, work, o.term)
            try:
                prog.drain(quiet=1.0, deadline=20.0)  # start-up and the first picture
                sent = floor = 0
                for k in range(count):
                    seq = key[k % 2] if isinstance(key, tuple) else key
                    before = prog.cells()
                    os.write(prog.fd, seq)
                    sent += prog.drain()
                    floor += floor_bytes(before, prog.cells())
            finally:
                prog.close()
            ratio = sent / floor if floor else float("nan")
            print(f"{name:10} {count:5d} {sent / count:10.1f} {floor / count:10.1f} {ratio:6.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
