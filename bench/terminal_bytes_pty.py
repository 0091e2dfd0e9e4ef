#!/usr/bin/env python3
"""Runs the real program in an 80x25 pseudo-terminal, both panels in a
directory of 10,000 images, and counts every byte it writes per key class:
Down x50, PgDn x10, End/Home x5 (End, Home alternating), Tab x10.

Each key class starts from a fresh program at the panel's first entry. The
bytes are fed to a terminal emulator (pyte, Debian's python3-pyte) to know
which cells each key changed. Two floors are printed per key, each with
the ratio of the bytes to it:

- "flat": the changed cells' glyphs, 3 bytes ("ESC [ C") before every run
  of changed cells after the first and 4 bytes ("ESC [ 5 m") wherever the
  colour changes along the runs;
- "least": the glyphs, and before each run the cheapest way there from
  where the cursor stands (an absolute or relative move, line feeds, back
  spaces, a carriage return, or rewriting the cells in between), with the
  shortest SGR sequence that sets the attributes that differ and runs of
  blanks erased (ESC [ n X) where that is shorter; the first
  run is reached from where the cursor stood before the key, and a visible
  cursor is moved to where it ends up.

The flat floor is simple to state, but no move down and to the left costs
3 bytes, nor a change of both colours 4; the least floor counts what the
terminal protocol allows.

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


def digits(n):
    return len(str(n))


def move_cost(fr, to, row_glyphs=None):
    """The fewest bytes that take the cursor from fr to to (0-based row,
    column); row_glyphs holds the glyphs of the target row, for rewriting
    the cells in between when both lie on one row."""
    (r0, c0), (r1, c1) = fr, to
    if (r0, c0) == (r1, c1):
        return 0
    # Absolute: ESC [ r ; c H, with the short forms for column 1 and home.
    if c1 == 0:
        best = 3 if r1 == 0 else 3 + digits(r1 + 1)
    else:
        best = 4 + digits(r1 + 1) + digits(c1 + 1)

    def horizontal(c_from, c_to, glyphs):
        if c_to == c_from:
            return 0
        if c_to > c_from:
            n = c_to - c_from
            cost = 3 if n == 1 else 3 + digits(n)
            if glyphs is not None:
                cost = min(cost, sum(len(g.encode("utf-8")) for g in glyphs[c_from:c_to]))
            return cost
        n = c_from - c_to
        return min(n, 3 if n == 1 else 3 + digits(n), 1 + horizontal(0, c_to, glyphs))

    dr = r1 - r0
    if dr > 0:
        vertical = min(dr, 3 if dr == 1 else 3 + digits(dr))
    elif dr < 0:
        vertical = 3 if dr == -1 else 3 + digits(-dr)
    else:
        vertical = 0
    same_row = row_glyphs if dr == 0 else None
    best = min(best, vertical + horizontal(c0, c1, same_row))
    # A carriage return first, then down and along.
    best = min(best, 1 + vertical + horizontal(0, c1, same_row))
    return best


def sgr_cost(old, new):
    """The shortest SGR sequence from attributes old to new (fg, bg, bold,
    blink, reverse as pyte keeps them; a bright colour is bold there)."""
    params = []
    if old[0] != new[0] or old[2] != new[2]:
        params.append(2)  # 3x, 9x or 39
    if old[1] != new[1]:
        params.append(2)  # 4x or 49
    if old[3] != new[3]:
        params.append(1 if new[3] else 2)
    if old[4] != new[4]:
        params.append(1 if new[4] else 2)
    if not params:
        return 0
    return 3 + sum(params) + len(params) - 1


def least_bytes(before, after, cursor_before, cursor_after, cursor_visible, attrs):
    """The least floor of one key, and the attributes the terminal is left
    with."""
    total = 0
    pos = cursor_before
    for row in range(ROWS):
        glyphs = [after[row * COLUMNS + x][0] for x in range(COLUMNS)]
        col = 0
        while col < COLUMNS:
            if after[row * COLUMNS + col] == before[row * COLUMNS + col]:
                col += 1
                continue
            total += move_cost(pos, (row, col), glyphs)
            end = col
            while end < COLUMNS and after[row * COLUMNS + end] != before[row * COLUMNS + end]:
                end += 1
            pos = (row, min(end, COLUMNS - 1))
            while col < end:
                cell = after[row * COLUMNS + col]
                total += sgr_cost(attrs, cell[1:])
                attrs = cell[1:]
                blanks = 0
                while col + blanks < end and after[row * COLUMNS + col + blanks] == (" ",) + attrs:
                    blanks += 1
                if blanks:
                    # Erase-character (ESC [ n X) blanks them in the colour in
                    # force without moving; a move on follows unless the run ends.
                    erase = 3 if blanks == 1 else 3 + digits(blanks)
                    if col + blanks < end:
                        total += min(blanks, erase + (3 if blanks == 1 else 3 + digits(blanks)))
                    elif erase < blanks:
                        total += erase
                        pos = (row, col)
                    else:
                        total += blanks
                    col += blanks
                    continue
                total += len(cell[0].encode("utf-8"))
                col += 1
    if cursor_visible:
        total += move_cost(pos, cursor_after)
    return total, attrs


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
        print(f"{'key':10} {'keys':>5} {'bytes/key':>10} {'flat':>8} {'ratio':>6} {'least':>8} {'ratio':>6}")
        for name, (key, count) in KEYS.items():
            prog = Program(program, work, o.term)
            try:
                prog.drain(quiet=1.0, deadline=20.0)  # start-up and the first picture
                sent = flat = least = 0
                attrs = None
                for k in range(count):
                    seq = key[k % 2] if isinstance(key, tuple) else key
                    before = prog.cells()
                    cursor_before = (prog.screen.cursor.y, prog.screen.cursor.x)
                    if attrs is None:
                        # What the terminal was last told, as the cell before the cursor shows it.
                        at = max(0, cursor_before[0] * COLUMNS + cursor_before[1] - 1)
                        attrs = before[at][1:]
                    os.write(prog.fd, seq)
                    sent += prog.drain()
                    after = prog.cells()
                    flat += floor_bytes(before, after)
                    cost, attrs = least_bytes(before, after, cursor_before,
                                              (prog.screen.cursor.y, prog.screen.cursor.x),
                                              not prog.screen.cursor.hidden, attrs)
                    least += cost
            finally:
                prog.close()
            r_flat = sent / flat if flat else float("nan")
            r_least = sent / least if least else float("nan")
            print(f"{name:10} {count:5d} {sent / count:10.1f} {flat / count:8.1f} {r_flat:6.2f} "
                  f"{least / count:8.1f} {r_least:6.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
