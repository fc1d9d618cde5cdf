#!/usr/bin/env python3
"""Generates the benchmark corpora (mixed, onesize, tiny, photo) deterministically from a seed."""

import argparse
import os
import random
import shutil
import sys
import time

KIB = 1024
MIB = 1024 * KIB

# Full-size and --quick parameters; the quick set keeps every feature of a corpus
# (copies of copies, near-twins, empties, shared first block, repeated names).
FULL = {
    "mixed": dict(originals=75_000, copies=25_000, twins=600, empties=500, large=30,
                  top_dirs=20, sub_dirs=15),
    "onesize": dict(files=5_000, size=64 * KIB, common=32 * KIB),
    "tiny": dict(files=1_000_000, top_dirs=40, sub_dirs=50, names=250_000),
    # A photo library in small: 2,000 files of 0.2 to 8 MB (4 GB). Twenty thousand, as a real
    # one holds, would be 40 GB: more than the page cache of the machines this runs on.
    "photo": dict(files=2_000, copies=200, top_dirs=10, sub_dirs=10),
    # The library as large as a real one, for the memo's rows: 20,000 files of 0.2 to 8 MB, each
    # 64 KiB of its own at either end and a hole between, so 42 GB of files take 2.6 GB of disk.
    "library": dict(files=20_000, copies=2_000, top_dirs=20, sub_dirs=20, ends=64 * KIB),
}
QUICK = {
    "mixed": dict(originals=3_000, copies=1_000, twins=60, empties=20, large=2,
                  top_dirs=5, sub_dirs=6),
    "onesize": dict(files=300, size=64 * KIB, common=32 * KIB),
    "tiny": dict(files=20_000, top_dirs=5, sub_dirs=10, names=5_000),
    "photo": dict(files=100, copies=10, top_dirs=3, sub_dirs=3),
    "library": dict(files=400, copies=40, top_dirs=4, sub_dirs=4, ends=64 * KIB),
}

EXTS = ["dat", "txt", "jpg", "mp3", "pdf", "bin", "doc"]
WRITE_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_EXCL


def write_file(path, data):
    fd = os.open(path, WRITE_FLAGS, 0o644)
    try:
        if data:
            os.write(fd, data)
    finally:
        os.close(fd)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def make_dirs(root, top, sub):
    dirs = []
    for t in range(top):
        for s in range(sub):
            d = os.path.join(root, "d%03d" % t, "s%02d" % s)
            os.makedirs(d)
            dirs.append(d)
    return dirs


def gen_mixed(root, p, rng):
    """Mostly small files, a quarter of them copies, near-twins that differ at one byte, empties."""
    dirs = make_dirs(root, p["top_dirs"], p["sub_dirs"])
    originals = []  # (path, size)
    counter = 0
    total = 0

    def new_path():
        nonlocal counter
        counter += 1
        return os.path.join(rng.choice(dirs), "f%06d.%s" % (counter, rng.choice(EXTS)))

    plain = p["originals"] - p["twins"] - p["empties"] - p["large"]
    for _ in range(plain):
        if rng.random() < 0.62:
            size = rng.randint(1, 4095)
        else:  # 4 KiB .. 256 KiB, skewed towards the small end
            size = int(4096 * 64 ** (rng.random() ** 2.5))
        path = new_path()
        write_file(path, rng.randbytes(size))
        originals.append((path, size))
        total += size
    for _ in range(p["large"]):
        size = int(MIB * 8 ** rng.random())
        path = new_path()
        write_file(path, rng.randbytes(size))
        originals.append((path, size))
        total += size
    # Same size, different content: differ at the last, a middle or the first byte.
    for i in range(p["twins"]):
        src, size = rng.choice(originals)
        if size < 2:
            continue
        data = bytearray(read_file(src))
        pos = [size - 1, size // 2, 0][i % 3] if i % 2 == 0 else size - 1
        data[pos] ^= 0x5A
        path = new_path()
        write_file(path, bytes(data))
        originals.append((path, size))
        total += size
    for _ in range(p["empties"]):
        write_file(new_path(), b"")

    # Copies: most of an original, some of an earlier copy (copies of copies, groups of 3+).
    copies = []
    for _ in range(p["copies"]):
        if copies and rng.random() < 0.3:
            src, size = rng.choice(copies)
        else:
            src, size = rng.choice(originals)
        path = new_path()
        write_file(path, read_file(src))
        copies.append((path, size))
        total += size
    return counter, total


def gen_onesize(root, p, rng):
    """Distinct files of one size that share their first `common` bytes."""
    dirs = make_dirs(root, 5, 10)
    prefix = rng.randbytes(p["common"])
    total = 0
    for i in range(p["files"]):
        data = prefix + rng.randbytes(p["size"] - p["common"])
        write_file(os.path.join(dirs[i % len(dirs)], "o%05d.bin" % i), data)
        total += len(data)
    return p["files"], total


def gen_tiny(root, p, rng):
    """Many empty or 1-16 byte files whose names repeat across directories."""
    dirs = make_dirs(root, p["top_dirs"], p["sub_dirs"])
    per_dir = p["files"] // len(dirs)
    names = p["names"]
    alphabet = b"abcd"
    total = 0
    count = 0
    for d in dirs:
        dfd = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
        try:
            used = set()
            while len(used) < per_dir:
                n = rng.randrange(names)
                if n in used:
                    continue
                used.add(n)
                size = 0 if rng.random() < 0.15 else rng.randint(1, 16)
                data = bytes(rng.choices(alphabet, k=size))
                fd = os.open("n%06d.txt" % n, WRITE_FLAGS, 0o644, dir_fd=dfd)
                if size:
                    os.write(fd, data)
                os.close(fd)
                total += size
                count += 1
        finally:
            os.close(dfd)
    return count, total


def gen_photo(root, p, rng):
    """Files of 0.2 to 8 MB (log-uniform, as photos are), a tenth of them copies."""
    dirs = make_dirs(root, p["top_dirs"], p["sub_dirs"])
    made = []
    total = 0
    for i in range(p["files"] - p["copies"]):
        size = int(0.2 * MIB * 40 ** rng.random())
        path = os.path.join(rng.choice(dirs), "IMG_%05d.jpg" % i)
        write_file(path, rng.randbytes(size))
        made.append(path)
        total += size
    for i in range(p["copies"]):
        src = rng.choice(made)
        data = read_file(src)
        write_file(os.path.join(rng.choice(dirs), "IMG_%05d (Kopie).jpg" % i), data)
        total += len(data)
    return p["files"], total


def write_sparse(path, size, head, tail):
    fd = os.open(path, WRITE_FLAGS, 0o644)
    try:
        os.pwrite(fd, head, 0)
        os.pwrite(fd, tail, size - len(tail))
    finally:
        os.close(fd)


def gen_library(root, p, rng):
    """The photo library's sizes and copies, but sparse: random bytes only at either end."""
    dirs = make_dirs(root, p["top_dirs"], p["sub_dirs"])
    made = []
    total = 0
    for i in range(p["files"] - p["copies"]):
        size = int(0.2 * MIB * 40 ** rng.random())
        path = os.path.join(rng.choice(dirs), "IMG_%05d.jpg" % i)
        ends = (rng.randbytes(p["ends"]), rng.randbytes(p["ends"]))
        write_sparse(path, size, *ends)
        made.append((path, size))
        total += size
    for i in range(p["copies"]):
        src, size = rng.choice(made)
        fd = os.open(src, os.O_RDONLY)
        try:
            ends = (os.pread(fd, p["ends"], 0), os.pread(fd, p["ends"], size - p["ends"]))
        finally:
            os.close(fd)
        write_sparse(os.path.join(rng.choice(dirs), "IMG_%05d (Kopie).jpg" % i), size, *ends)
        total += size
    return p["files"], total


GENERATORS = {"mixed": gen_mixed, "onesize": gen_onesize, "tiny": gen_tiny, "photo": gen_photo,
              "library": gen_library}


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("workdir", nargs="?",
                    default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "work"))
    ap.add_argument("--quick", action="store_true", help="much smaller corpora")
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--only", default="mixed,onesize,tiny,photo,library", help="comma-separated corpus names")
    ap.add_argument("--force", action="store_true", help="regenerate even if present")
    ap.add_argument("--keep", action="store_true",
                    help="never remove a corpus that is there: stop when it is not the one asked for")
    args = ap.parse_args()

    params = QUICK if args.quick else FULL
    base = os.path.join(args.workdir, "quick" if args.quick else "full")
    os.makedirs(base, exist_ok=True)
    for name in args.only.split(","):
        p = params[name]
        root = os.path.join(base, name)
        stamp = root + ".stamp"
        want = "seed=%d %r\n" % (args.seed, sorted(p.items()))
        if not args.force and os.path.isdir(root) and os.path.exists(stamp):
            with open(stamp) as f:
                if f.read() == want:
                    print("%s: reusing %s" % (name, root), file=sys.stderr)
                    continue
        if args.keep and (os.path.exists(root) or os.path.exists(stamp)):
            sys.exit("%s: %s is there but was made with other parameters (or not finished); "
                     "not replacing it" % (name, root))
        if os.path.exists(stamp):
            os.unlink(stamp)
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        t0 = time.time()
        # Each corpus has its own stream, so regenerating one leaves the others unchanged.
        rng = random.Random(args.seed * 10 + list(GENERATORS).index(name))
        files, total = GENERATORS[name](root, p, rng)
        with open(stamp, "w") as f:
            f.write(want)
        print("%s: %d files, %.1f MiB in %.0f s -> %s"
              % (name, files, total / MIB, time.time() - t0, root), file=sys.stderr)


if __name__ == "__main__":
    main()
