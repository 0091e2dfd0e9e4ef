#!/usr/bin/env python3
"""Times the batch tool's image commands as whole processes against the
floors of the same jobs, alternating the two in each round and reporting
the median of the rounds and their ratio:

  add      pelmora-cli add BLANK ARCHIVE.scl (120 files)   vs  scl2trd ARCHIVE.scl
  new+add  pelmora-cli new, then add of the same archive   vs  scl2trd ARCHIVE.scl
  new      pelmora-cli new IMAGE                           vs  cp BLANK IMAGE
  squeeze  pelmora-cli squeeze FRAGMENTED                  vs  cp FRAGMENTED COPY && sync COPY
  copy     pelmora-cli copy SRC DST #0..#119 (120 files)   vs  scl2trd ARCHIVE.scl
  from     pelmora-cli new --from ARCHIVE.scl IMAGE        vs  scl2trd ARCHIVE.scl
  from-fl  the same against scl2trd with its image and directory flushed after
           it (in this process), the promise new --from keeps
  from-nf  the same, both sides with Debian's libeatmydata preloaded (every
           flush a no-op), to show what the flushes cost; the product never skips them

Each command starts from the same input bytes (restored before it, outside
the timing). With --strace the system calls of each pelmora command are
counted too. This is a report, never a test: it exits 0 whatever the
ratios are.

--dir puts the work files in that directory (a tmpfs such as /dev/shm, or
a disk), where flushing costs what it costs there.

Usage: bench/batch_io.py BUILD_DIR [--rounds N] [--strace] [--dir DIR]
"""
import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time


def scl_archive(path, files, sectors, seed):
    r = random.Random(seed)
    recs, data = b"", b""
    for i in range(files):
        name = f"f{i:03d}".ljust(8).encode()
        recs += name + b"C" + struct.pack("<HHB", 32768, 256 * sectors, sectors)
        data += bytes(r.randrange(256) for _ in range(256 * sectors))
    body = b"SINCLAIR" + bytes([files]) + recs + data
    with open(path, "wb") as f:
        f.write(body + struct.pack("<I", sum(body) & 0xFFFFFFFF))


def run(args):
    # A leading NAME=VALUE is put in the command's environment.
    env = None
    if "=" in args[0]:
        name, value = args[0].split("=", 1)
        env = dict(os.environ, **{name: value})
        args = args[1:]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)


def timed(prepare, args_list):
    prepare()
    t0 = time.perf_counter()
    for args in args_list:
        if callable(args):
            args()
        else:
            run(args)
    return time.perf_counter() - t0


def flushed(path):
    """A step that flushes the file and its directory to the disk, as a
    command that promises its output survives a crash must."""
    def flush():
        for name, flags in ((path, os.O_RDONLY), (os.path.dirname(path), os.O_RDONLY | os.O_DIRECTORY)):
            fd = os.open(name, flags)
            os.fsync(fd)
            os.close(fd)
    return flush


def syscalls(args_list, prepare):
    """System calls of the commands, counted by strace -c -f."""
    prepare()
    total = 0
    for args in args_list:
        # The summary goes to a file of its own: through /dev/stdout it was
        # lost behind the command's own output.
        with tempfile.NamedTemporaryFile("r") as summary:
            env = None
            if "=" in args[0]:
                name, value = args[0].split("=", 1)
                env = dict(os.environ, **{name: value})
                args = args[1:]
            subprocess.run(["strace", "-f", "-c", "-o", summary.name, *args],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            out = summary.read()
        for line in out.splitlines():
            if line.rstrip().endswith("total"):
                total += int(line.split()[3])
    return total


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--rounds", type=int, default=15)
    p.add_argument("--strace", action="store_true")
    p.add_argument("--dir", default=None)
    o = p.parse_args()
    cli = os.path.join(os.path.abspath(o.build), "pelmora-cli")
    if not os.access(cli, os.X_OK):
        sys.exit(f"{cli} has not been built")
    have_scl2trd = shutil.which("scl2trd") is not None
    if not have_scl2trd:
        print("scl2trd is missing (Debian package fuse-emulator-utils): the add rows are left out")

    work = tempfile.mkdtemp(prefix="pelmora-batch-bench-", dir=o.dir)
    try:
        j = lambda name: os.path.join(work, name)
        # 120 files of 21 sectors: 2520 of the 2544 free sectors.
        scl_archive(j("a.scl"), 120, 21, 1)
        run([cli, "new", j("blank.trd")])
        run([cli, "new", j("src.trd")])
        run([cli, "add", j("src.trd"), j("a.scl")])
        # A fragmented full image: every second file deleted.
        shutil.copy(j("src.trd"), j("frag.trd"))
        run([cli, "rm", j("frag.trd"), *[f"#{i}" for i in range(0, 120, 2)]])
        with open(j("frag.trd"), "rb") as f:
            fragmented = f.read()
        with open(j("blank.trd"), "rb") as f:
            blank = f.read()

        def put(name, data):
            with open(j(name), "wb") as f:
                f.write(data)

        def gone(*names):
            def prepare():
                for n in names:
                    if os.path.exists(j(n)):
                        os.remove(j(n))
            return prepare

        # name: (prepare, pelmora commands, prepare, floor commands, floor label)
        cases = {
            "new": (gone("n.trd"), [[cli, "new", j("n.trd")]],
                    gone("n.trd"), [["cp", j("blank.trd"), j("n.trd")]], "cp"),
            "squeeze": (lambda: put("s.trd", fragmented), [[cli, "squeeze", j("s.trd")]],
                        gone("c.trd"), [["cp", j("frag.trd"), j("c.trd")], ["sync", j("c.trd")]],
                        "cp+sync"),
        }
        if have_scl2trd:
            ref = [["scl2trd", j("a.scl"), j("r.trd")]]
            cases["add"] = (lambda: put("d.trd", blank), [[cli, "add", j("d.trd"), j("a.scl")]],
                            gone("r.trd"), ref, "scl2trd")
            cases["new+add"] = (gone("d.trd"),
                                [[cli, "new", j("d.trd")], [cli, "add", j("d.trd"), j("a.scl")]],
                                gone("r.trd"), ref, "scl2trd")
            cases["copy"] = (lambda: put("d.trd", blank),
                             [[cli, "copy", j("src.trd"), j("d.trd"), *[f"#{i}" for i in range(120)]]],
                             gone("r.trd"), ref, "scl2trd")
            cases["from"] = (gone("d.trd"), [[cli, "new", "--from", j("a.scl"), j("d.trd")]],
                             gone("r.trd"), ref, "scl2trd")
            # scl2trd with its image and directory flushed after it: the same
            # promise new --from keeps (whole after a crash once it returns).
            cases["from-fl"] = (gone("d.trd"), [[cli, "new", "--from", j("a.scl"), j("d.trd")]],
                                gone("r.trd"), [ref[0], flushed(j("r.trd"))], "+flush")
            nosync = "/usr/lib/x86_64-linux-gnu/libeatmydata.so"
            if os.path.exists(nosync):
                cases["from-nf"] = (gone("d.trd"),
                                    [["LD_PRELOAD=" + nosync, cli, "new", "--from", j("a.scl"), j("d.trd")]],
                                    gone("r.trd"), [["LD_PRELOAD=" + nosync, *ref[0]]], "scl2trd")

        print(f"median of {o.rounds} alternating rounds, whole processes, in {work}")
        print(f"{'command':10} {'pelmora ms':>11} {'floor':>9} {'floor ms':>9} {'ratio':>6}"
              + ("  syscalls" if o.strace else ""))
        for name, (prep, cmds, fprep, floor, label) in cases.items():
            mine, theirs = [], []
            for k in range(o.rounds):
                # Alternate which side goes first, so neither always runs warm.
                if k % 2 == 0:
                    mine.append(timed(prep, cmds))
                    theirs.append(timed(fprep, floor))
                else:
                    theirs.append(timed(fprep, floor))
                    mine.append(timed(prep, cmds))
            m, t = statistics.median(mine), statistics.median(theirs)
            line = f"{name:10} {1000 * m:11.2f} {label:>9} {1000 * t:9.2f} {m / t:6.2f}"
            if o.strace and shutil.which("strace"):
                line += f"  {syscalls(cmds, prep):8d}"
            print(line)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
