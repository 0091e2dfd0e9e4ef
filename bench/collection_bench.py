#!/usr/bin/env python3
"""Times finding files in a collection against floors run side by side,
alternating the two in each round and reporting medians and ratios:

  ls       pelmora-cli ls --json ALL.trd (one process)   vs  head -c 2304 -q ALL.trd (one process)
  check    pelmora-cli check ALL.trd (one process)       vs  the same head
  index    pelmora-cli index --db NEW DIR                vs  cat ALL >/dev/null
           (warm cache, and cold: each file's pages dropped with posix_fadvise first)
  reindex  pelmora-cli index --db SAME DIR, nothing new  vs  the first index run
  search   pelmora-cli search over 1,000,000 files       vs  sqlite3 running the same query
           (a name prefix, masks that begin with '*', masks with neither a
           literal start nor end, the JSON form, a SHA-1)
  find     Find file in the program (tmux, Alt+F7)       vs  the index's first run
           (by name mask, and by data it contains)

The tree: IMAGES generated TRD images (default 10,000) in 100 directories,
each with 1 to 20 files filling 30 to 100 per cent of the disk. This is a
report, never a test: it exits 0 whatever the ratios are.

Usage: bench/collection_bench.py BUILD_DIR [--images N] [--rounds N] [--dir SCRATCH]
                                  [--parts LIST] [--only ls,check]

--parts takes some of ls,check,index,reindex,search,find (all by default);
search alone makes no tree. --only ls,check is --parts ls,check, and
--only's index stands for index,reindex,search,find.
"""
import argparse
import os
import random
import shutil
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SECTOR = 256
IMAGE = 655360


def make_image(r, pool):
    """A TRD image: catalogue, disk-information sector, files from track 1."""
    img = bytearray(IMAGE)
    files = r.randint(1, 20)
    budget = int(2544 * r.uniform(0.3, 1.0))
    names = ["elite", "manic", "jetpac", "dizzy", "boot", "knight", "sabre", "chaos", "exolon", "zynaps"]
    at = 16
    count = 0
    for i in range(files):
        sectors = min(255, max(1, budget // files))
        if at + sectors > 2560:
            break
        name = (r.choice(names) + str(r.randint(0, 99)))[:8].ljust(8).encode()
        typ = r.choice(b"BCCCD")
        length = sectors * SECTOR - r.randint(0, 255)
        start = length if typ == ord("B") else 0x6000
        entry = name + bytes([typ]) + struct.pack("<HHB", start, length, sectors) + bytes([at % 16, at // 16])
        img[16 * i:16 * i + 16] = entry
        off = r.randrange(0, len(pool) - sectors * SECTOR)
        img[at * SECTOR:(at + sectors) * SECTOR] = pool[off:off + sectors * SECTOR]
        at += sectors
        count += 1
    info = 8 * SECTOR
    img[info + 0xE1] = at % 16
    img[info + 0xE2] = at // 16
    img[info + 0xE3] = 0x16
    img[info + 0xE4] = count
    img[info + 0xE5:info + 0xE7] = struct.pack("<H", 2560 - at)
    img[info + 0xE7] = 0x10
    img[info + 0xF5:info + 0xFD] = b"BENCH   "
    return bytes(img)


def make_tree(root, images, seed=1):
    r = random.Random(seed)
    pool = bytearray(os.urandom(1 << 20))
    # A text that some files hold, for Find file by contents.
    for at in range(0, len(pool) - 16, 1 << 16):
        pool[at:at + 9] = b"BENCHMARK"
    pool = bytes(pool)
    paths = []
    for i in range(images):
        d = os.path.join(root, f"g{i % 100:02d}")
        os.makedirs(d, exist_ok=True)
        p = os.path.join(d, f"disk{i:05d}.trd")
        with open(p, "wb") as f:
            f.write(make_image(r, pool))
        paths.append(p)
    return paths


def drop_cache(paths):
    for p in paths:
        fd = os.open(p, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)


def timed(args, **kw):
    t0 = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
    return time.perf_counter() - t0


def pair(name, rounds, ours, floor, before=None):
    a, b = [], []
    for _ in range(rounds):
        for which in (0, 1):
            if before:
                before()
            (a if which == 0 else b).append(ours() if which == 0 else floor())
    ma, mb = statistics.median(a), statistics.median(b)
    print(f"{name:34s} {ma * 1000:9.1f} ms  floor {mb * 1000:9.1f} ms  ratio {ma / mb:6.2f}")
    return ma, mb


def synthetic_index(path, files):
    """An index of the schema pelmora-cli writes, a million files in 10,000 images."""
    r = random.Random(5)
    names = ["elite", "manic", "jetpac", "dizzy", "boot", "knight", "sabre", "chaos", "exolon", "zynaps"]
    db = sqlite3.connect(path)
    with db:
        db.executemany("INSERT INTO images(id, path, kind, size, mtime_ns) VALUES(?, ?, 'trd', 655360, 0)",
                       ((i, f"/zx/g{i % 100:02d}/disk{i:05d}.trd") for i in range(1, 10001)))
        db.executemany("INSERT INTO files(image_id, member, position, name, type, start, length, autostart, "
                       "sectors, deleted, sha1) VALUES(?, NULL, ?, ?, ?, 0, ?, NULL, ?, 0, ?)",
                       ((1 + k // 100, k % 100, r.choice(names) + str(r.randint(0, 999)), r.choice("BCD"),
                         r.randint(1, 49152), r.randint(1, 192), "%040x" % r.getrandbits(160))
                        for k in range(files)))
        # The names' trigrams, as pelmora-cli index records them with each file.
        db.execute("INSERT INTO files_trigram(files_trigram) VALUES('rebuild')")
    db.close()


def search_million(cli, scratch, rounds):
    big = os.path.join(scratch, "million.db")
    empty = os.path.join(scratch, "empty")
    os.makedirs(empty)
    timed([cli, "index", "--db", big, empty])
    synthetic_index(big, 1000000)
    print(f"{'index of 1M files':34s} {os.path.getsize(big) / 1e6:9.1f} MB")
    columns = ("SELECT images.path, files.member, files.name, files.type, files.start, files.length, "
               "files.autostart, files.sectors, files.sha1 FROM files JOIN images ON images.id = files.image_id ")
    for label, args, sql in [
        ("search --name 'elite12*'", ["--name", "elite12*"],
         columns + "WHERE files.name >= 'elite12' AND files.name < 'elite13' AND deleted = 0 "
         "ORDER BY images.path, files.member, files.position"),
        # A mask that begins with '*': its literal end through the reversed names.
        ("search --name '*12.C'", ["--name", "*12.C"],
         columns + "WHERE files.rname >= '21' AND files.rname < '22' AND files.type = 'C' AND deleted = 0 "
         "ORDER BY images.path, files.member, files.position"),
        ("search --name '*12'", ["--name", "*12"],
         columns + "WHERE files.rname >= '21' AND files.rname < '22' AND deleted = 0 "
         "ORDER BY images.path, files.member, files.position"),
        ("search --name '*12' --json", ["--name", "*12", "--json"],
         columns + "WHERE files.rname >= '21' AND files.rname < '22' AND deleted = 0 "
         "ORDER BY images.path, files.member, files.position"),
        # Neither a literal start nor a literal end: the trigrams of the run.
        ("search --name '*lite1?'", ["--name", "*lite1?"],
         columns + "WHERE files.id IN (SELECT rowid FROM files_trigram WHERE files_trigram MATCH "
         "'\"lit\" \"ite\" \"te1\"') AND files.name LIKE '%lite1_' AND deleted = 0 "
         "ORDER BY images.path, files.member, files.position"),
        ("search --name '*ELITE*'", ["--name", "*ELITE*"],
         columns + "WHERE files.id IN (SELECT rowid FROM files_trigram WHERE files_trigram MATCH "
         "'\"eli\" \"lit\" \"ite\"') AND deleted = 0 ORDER BY images.path, files.member, files.position"),
        # No three literal characters in a row: every row is read.
        ("search --name '?L*'", ["--name", "?L*"],
         columns + "WHERE files.name LIKE '_l%' AND deleted = 0 ORDER BY images.path, files.member, files.position"),
        ("search --sha1", ["--sha1", "0" * 40],
         columns + "WHERE sha1 = '" + "0" * 40 + "'"),
    ]:
        floor = ["sqlite3", "-json"] if "--json" in args else ["sqlite3"]
        pair(label + ", 1M files", rounds, lambda: timed([cli, "search", "--db", big, *args]),
             lambda: timed([*floor, big, sql]))


def tmux_find(build, root, keys, rounds):
    """Seconds from Enter in the Find file dialog to the results panel."""
    times = []
    for _ in range(rounds):
        session = f"bench{os.getpid()}"
        subprocess.run(["tmux", "-L", "pelmora-bench", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
        subprocess.run(["tmux", "-L", "pelmora-bench", "new", "-d", "-s", session, "-x", "80", "-y", "25",
                        f"cd '{root}' && '{build}/pelmora'"], check=True)
        screen = lambda: subprocess.run(["tmux", "-L", "pelmora-bench", "capture-pane", "-t", session, "-p"], capture_output=True,
                                        text=True).stdout
        deadline = time.time() + 10
        while "Quit" not in screen() and time.time() < deadline:
            time.sleep(0.02)
        subprocess.run(["tmux", "-L", "pelmora-bench", "send-keys", "-t", session, "M-F7"], check=True)
        while "Find file" not in screen() and time.time() < deadline:
            time.sleep(0.02)
        subprocess.run(["tmux", "-L", "pelmora-bench", "send-keys", "-t", session, *keys], check=True)
        t0 = time.perf_counter()
        subprocess.run(["tmux", "-L", "pelmora-bench", "send-keys", "-t", session, "Enter"], check=True)
        while True:
            shown = screen()
            if " Find: " in shown or "found" in shown or time.time() > deadline + 600:
                break
            time.sleep(0.01)
        times.append(time.perf_counter() - t0)
        subprocess.run(["tmux", "-L", "pelmora-bench", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--images", type=int, default=10000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--dir", default=None)
    ap.add_argument("--parts", default="ls,check,index,reindex,search,find")
    ap.add_argument("--only", default=None,
                    help="ls,check: only those pairs; index runs the rest too")
    a = ap.parse_args()
    parts = set(a.parts.split(","))
    if a.only:
        parts = set(a.only.split(","))
        if "index" in parts:
            parts |= {"reindex", "search", "find"}
    a.build = os.path.abspath(a.build)
    cli = os.path.join(a.build, "pelmora-cli")
    scratch = tempfile.mkdtemp(prefix="pelmora-collection-", dir=a.dir)
    try:
        root = os.path.join(scratch, "tree")
        paths = []
        if parts - {"search"}:
            t0 = time.perf_counter()
            paths = make_tree(root, a.images)
            print(f"{a.images} images made in {time.perf_counter() - t0:.1f} s")
        db = os.path.join(scratch, "bench.db")

        if "ls" in parts:
            pair("ls --json, all images", a.rounds, lambda: timed([cli, "ls", "--json", *paths]),
                 lambda: timed(["head", "-q", "-c", "2304", *paths]))
        if "check" in parts:
            pair("check, all images", a.rounds, lambda: timed([cli, "check", *paths]),
                 lambda: timed(["head", "-q", "-c", "2304", *paths]))

        def fresh():
            for f in (db, db + "-journal"):
                if os.path.exists(f):
                    os.remove(f)

        if not parts - {"ls", "check"}:
            return 0
        cat = ["sh", "-c", 'find "$1" -name "*.trd" -exec cat {} + >/dev/null', "-", root]
        if "index" in parts:
            pair("index, warm cache", a.rounds, lambda: timed([cli, "index", "--db", db, root]),
                 lambda: timed(cat), before=fresh)
            fresh()
            timed([cli, "index", "--db", db, root])
            print(f"{'index size':34s} {os.path.getsize(db) / 1e6:9.1f} MB")
            pair("index, cold cache", a.rounds, lambda: timed([cli, "index", "--db", db, root]),
                 lambda: timed(cat), before=lambda: (fresh(), drop_cache(paths)))
        if "reindex" in parts:
            timed([cli, "index", "--db", db, root])
            pair("re-index, nothing changed", a.rounds, lambda: timed([cli, "index", "--db", db, root]),
                 lambda: (fresh(), timed([cli, "index", "--db", db, root]))[1])

        if "search" in parts:
            search_million(cli, scratch, a.rounds)

        if "find" in parts and shutil.which("tmux"):
            fresh()
            index_first = statistics.median([(fresh(), timed([cli, "index", "--db", db, root]))[1]
                                             for _ in range(a.rounds)])
            for label, keys in [("Find file by name mask", ["elite1*"]),
                                ("Find file by contents", ["Tab", "Tab", "'BENCHMARK'"])]:
                t = tmux_find(a.build, root, keys, a.rounds)
                print(f"{label:34s} {t * 1000:9.1f} ms  index {index_first * 1000:9.1f} ms  ratio "
                      f"{t / index_first:6.2f}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
