#!/usr/bin/env python3
"""Makes the large archives of the Zip64 interop tests, once per build tree.

    make_zip64_fixtures.py OUTDIR

Archives past the classic limits, as zip, Python's zipfile, 7z and bsdtar write them: entries
of just over 4 GiB (zeros, so each archive is a few MB), an archive over 4 GiB (stored zeros,
with the holes dug back so it takes little disk), 70,000 and 1,000,000 entries. The makers
run side by side; a stamp holding this script's hash marks a complete set, so a second run
of the suite reuses them.
"""
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

BIG = (4 << 30) + (1 << 20)  # just past 4 GiB
MIB = 1 << 20


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, **kw)


def sparse(path, size):
    with open(path, "wb") as f:
        f.truncate(size)


def small_files(folder, count):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        with open(os.path.join(folder, "f%06d.txt" % i), "w") as f:
            f.write("entry %d\n" % i if i % 7 else "")


def zip_stdin(out, work):
    # Info-ZIP writes Zip64 for standard input: it cannot know the size in advance.
    with open(os.path.join(work, "zeros"), "rb") as src:
        run(["zip", "-q", "-1", out, "-"], stdin=src)


def zip_fz(out, work):
    folder = os.path.join(work, "fz")
    small_files(folder, 20)
    run(["zip", "-q", "-r", "-fz", out, "fz"], cwd=work)


def zip_many(out, work):
    folder = os.path.join(work, "many")
    small_files(folder, 70000)
    run(["zip", "-q", "-r", "-0", out, "many"], cwd=work)


def zip_over_4gib(out, work):
    # Stored zeros: the archive itself passes 4 GiB, and the last entry lies beyond it.
    folder = os.path.join(work, "over")
    os.makedirs(folder, exist_ok=True)
    sparse(os.path.join(folder, "a-zeros.bin"), BIG)
    with open(os.path.join(folder, "b-after.txt"), "w") as f:
        f.write("behind 4 GiB\n")
    run(["zip", "-q", "-0", "-r", out, "over"], cwd=work)
    run(["fallocate", "--dig-holes", out])


def python_stream(out, work):
    # A big entry written through a stream, Zip64 forced up front as zipfile requires.
    zeros = bytes(MIB)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        with z.open("stream/zeros.bin", "w", force_zip64=True) as f:
            for _ in range(BIG // MIB):
                f.write(zeros)
        z.writestr("after.txt", "after the big one\n")


def python_forced(out, work):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(5):
            with z.open("forced/%d.txt" % i, "w", force_zip64=True) as f:
                f.write(("forced zip64 %d\n" % i).encode() * (i * 100 + 1))


def python_entries(count):
    def make(out, work):
        with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
            for i in range(count):
                z.writestr("d%03d/f%07d" % (i % 1000, i), b"" if i % 3 else b"x")
    return make


def sevenzip_big(out, work):
    path = os.path.join(work, "7z")
    os.makedirs(path, exist_ok=True)
    sparse(os.path.join(path, "zeros.bin"), BIG)
    run(["7z", "a", "-tzip", "-mx=1", "-bd", out, "zeros.bin"], cwd=path)


def bsdtar_big(out, work):
    path = os.path.join(work, "bsdtar")
    os.makedirs(path, exist_ok=True)
    sparse(os.path.join(path, "zeros.bin"), BIG)
    with open(os.path.join(path, "small.txt"), "w") as f:
        f.write("small\n")
    run(["bsdtar", "--format", "zip", "--options", "zip:compression-level=1", "-cf", out, "zeros.bin",
         "small.txt"], cwd=path)


MAKERS = {
    "zip_stdin_big.zip": zip_stdin,
    "zip_fz.zip": zip_fz,
    "zip_70000.zip": zip_many,
    "zip_over_4gib.zip": zip_over_4gib,
    "python_stream_big.zip": python_stream,
    "python_force_zip64.zip": python_forced,
    "python_70000.zip": python_entries(70000),
    "python_1000000.zip": python_entries(1000000),
    "7z_big.zip": sevenzip_big,
    "bsdtar_big.zip": bsdtar_big,
}


def make_one(outdir, name):
    work = os.path.join(outdir, "work-" + name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if name == "zip_stdin_big.zip":
        sparse(os.path.join(work, "zeros"), BIG)
    out = os.path.join(outdir, name)
    if os.path.exists(out):
        os.remove(out)
    MAKERS[name](out + ".part.zip", work)
    os.rename(out + ".part.zip", out)
    shutil.rmtree(work, ignore_errors=True)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    with open(__file__, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    stamp = os.path.join(outdir, "stamp")
    if os.path.exists(stamp) and open(stamp).read() == digest:
        print("zip64 fixtures: up to date")
        return
    if os.path.exists(stamp):
        os.remove(stamp)
    with concurrent.futures.ProcessPoolExecutor(max_workers=len(MAKERS)) as pool:
        for f in [pool.submit(make_one, outdir, name) for name in MAKERS]:
            f.result()
    with open(stamp, "w") as f:
        f.write(digest)
    print("zip64 fixtures: made", len(MAKERS))


if __name__ == "__main__":
    main()
