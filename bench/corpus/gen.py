#!/usr/bin/env python3
"""Deterministic benchmark corpora: the same seed and size give the same bytes on every machine.

  gen.py small  OUT --files N --folders M        many small text files (100 B .. 4 KiB)
  gen.py mixed  OUT --bytes N [--seed S] [--largest-log2 K]
                                               text, binary and incompressible files (512 B .. 4 MiB,
                                               or 2**K bytes)
  gen.py single OUT --bytes N [--seed S]         one large file of mixed text and binary stretches
  gen.py file   OUT --bytes N [--seed S]         one small text file

Text is cut from a pool of words drawn with Zipf-like weights (compresses about 3:1 with
deflate, like prose and source code); "binary" is cut from a pool of skewed byte values with
zero runs (about 2:1, like object code); incompressible data is pseudo-random. Every file's
modification time is fixed, so archives made from a corpus are repeatable too. Nothing is
downloaded.
"""

import argparse
import os
import random
import sys

POOL_SIZE = 4 << 20
FIXED_MTIME = 1704103200  # 2024-01-01 10:00:00 UTC


def text_pool(seed):
    rng = random.Random(seed)
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    vocab = []
    for _ in range(6000):
        n = min(12, max(1, int(rng.expovariate(0.25)) + 1))
        vocab.append("".join(rng.choice(letters[: 8 + rng.randrange(18)]) for _ in range(n)))
    weights = [1.0 / (i + 1) for i in range(len(vocab))]
    punct = [" "] * 14 + [", ", ". ", "\n", "(", ") ", " = ", ";\n", "    "]
    out = []
    size = 0
    while size < POOL_SIZE:
        words = rng.choices(vocab, weights, k=4096)
        seps = rng.choices(punct, k=4096)
        chunk = "".join(w + s for w, s in zip(words, seps))
        out.append(chunk)
        size += len(chunk)
    return "".join(out).encode()[:POOL_SIZE]


def binary_pool(seed):
    rng = random.Random(seed)
    # Byte values with geometric weights (small values and a few opcodes common), plus runs
    # of zeros: compresses about as well as executables do.
    weights = [0.5 ** (v / 10.0) for v in range(256)]
    values = rng.choices(range(256), weights, k=POOL_SIZE // 2)
    out = bytearray()
    i = 0
    while i < len(values):
        n = rng.randrange(16, 512)
        out += bytes(values[i : i + n])
        i += n
        if rng.random() < 0.3:
            out += bytes(rng.randrange(4, 64))
    while len(out) < POOL_SIZE:
        out += out[: POOL_SIZE - len(out)]
    return bytes(out[:POOL_SIZE])


class Pools:
    def __init__(self, seed):
        self.text_bytes = text_pool(seed)
        self.binary_bytes = binary_pool(seed + 1)

    @staticmethod
    def cut(rng, pool, size, piece_min, piece_max):
        parts = []
        left = size
        while left > 0:
            n = min(left, rng.randrange(piece_min, piece_max))
            start = rng.randrange(0, len(pool) - n)
            parts.append(pool[start : start + n])
            left -= n
        return b"".join(parts)

    def text(self, rng, size):
        return self.cut(rng, self.text_bytes, size, 256, 32768)

    def binary(self, rng, size):
        return self.cut(rng, self.binary_bytes, size, 4096, 65536)


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (FIXED_MTIME, FIXED_MTIME))


def fix_folder_times(root):
    for dirpath, _, _ in os.walk(root):
        os.utime(dirpath, (FIXED_MTIME, FIXED_MTIME))


def cmd_small(args):
    rng = random.Random(args.seed)
    pools = Pools(args.seed)
    folders = [f"d{i // 100:02d}/s{i:04d}" for i in range(args.folders)]
    for i in range(args.files):
        folder = folders[i % args.folders]
        size = int(rng.uniform(100, 4096))
        write_file(os.path.join(args.out, folder, f"f{i:05d}.txt"), pools.text(rng, size))
    fix_folder_times(args.out)


def cmd_mixed(args):
    rng = random.Random(args.seed)
    pools = Pools(args.seed)
    folders = [f"{top}/{sub}" for top in ("src", "docs", "assets", "data", "build") for sub in "abcdef"]
    total = 0
    i = 0
    while total < args.bytes:
        size = int(2 ** rng.uniform(9, args.largest_log2))  # 512 B .. 4 MiB (by default), log-uniform
        size = min(size, args.bytes - total) or 1
        kind = rng.random()
        if kind < 0.55:
            data, ext = pools.text(rng, size), "txt"
        elif kind < 0.85:
            data, ext = pools.binary(rng, size), "bin"
        else:
            data, ext = rng.randbytes(size), "dat"
        write_file(os.path.join(args.out, folders[i % len(folders)], f"file{i:05d}.{ext}"), data)
        total += size
        i += 1
    fix_folder_times(args.out)


def cmd_single(args):
    rng = random.Random(args.seed)
    pools = Pools(args.seed)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "wb") as f:
        left = args.bytes
        while left > 0:
            n = min(left, 1 << 20)
            kind = rng.random()
            if kind < 0.6:
                f.write(pools.text(rng, n))
            elif kind < 0.9:
                f.write(pools.binary(rng, n))
            else:
                f.write(rng.randbytes(n))
            left -= n
    os.utime(args.out, (FIXED_MTIME, FIXED_MTIME))


def cmd_file(args):
    rng = random.Random(args.seed)
    write_file(os.path.abspath(args.out), Pools(args.seed).text(rng, args.bytes))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("small")
    s.add_argument("out")
    s.add_argument("--files", type=int, required=True)
    s.add_argument("--folders", type=int, required=True)
    s.add_argument("--seed", type=int, default=1)
    for name in ("mixed", "single", "file"):
        s = sub.add_parser(name)
        s.add_argument("out")
        s.add_argument("--bytes", type=int, required=True)
        s.add_argument("--seed", type=int, default=2)
        if name == "mixed":
            s.add_argument("--largest-log2", type=int, default=22,
                           help="files of 512 B up to 2**N bytes (default 22: 4 MiB)")
    args = p.parse_args()
    {"small": cmd_small, "mixed": cmd_mixed, "single": cmd_single, "file": cmd_file}[args.cmd](args)


if __name__ == "__main__":
    sys.exit(main())
