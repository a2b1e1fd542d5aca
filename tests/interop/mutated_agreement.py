#!/usr/bin/env python3
"""Mutated archives: torva-cli's test and extract never disagree, and what test passes
extracts, and cat prints, with the right bytes.

    mutated_agreement.py TORVA_CLI WORKDIR [MUTANTS_PER_SEED]

A few seed archives (Info-ZIP with a folder and a link, 7-Zip WinZip AES with a link, Python
with stored, deflated, BZip2 and LZMA entries, 7-Zip Deflate64, torva-cli's own AES) are
mutated deterministically: bytes flipped anywhere, header fields (method, flags, CRC-32,
sizes, name and extra lengths) set to edge values, the data cut short. For each mutant:
test passes every entry exactly when extract extracts every entry, and when it does, every
file extracted under a name of the seed holds that entry's bytes. Entries that extraction
refuses for where they would go (outside the folder, a NUL in the name), or that collide
with another entry's path, are the folder's rules, not a verdict: such mutants are passed
over. Bounded in time; prints a summary and every disagreement, exits 1 on any.
"""
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import zipfile

CLI, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
PER_SEED = int(sys.argv[3]) if len(sys.argv) > 3 else 40
PASSWORD = "mutant pw"
ENV = dict(os.environ, TORVA_PASSWORD=PASSWORD)
DEADLINE = time.monotonic() + 120
PLACEMENT = ("outside the extraction folder", "absolute path", "NUL byte", "names no file", "is a symbolic link",
             "cannot create", "cannot replace", "cannot open folder", "Is a directory", "Not a directory",
             "File exists", "leads outside")


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def make_seeds(work):
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "d", "sub"))
    text = b"".join(b"line %d of a compressible text\n" % i for i in range(2000))
    files = {"d/a.txt": text, "d/sub/b.bin": bytes(random.Random(3).randrange(256) for _ in range(3000)),
             "d/empty.txt": b"", "d/c.txt": b"short"}
    for name, data in files.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    os.symlink("a.txt", os.path.join(src, "d", "link"))
    seeds = []

    def shell(name, args, cwd=src):
        path = os.path.join(work, name)
        if run(args(path), cwd=cwd).returncode == 0:
            seeds.append(path)

    shell("zip.zip", lambda p: ["zip", "-qry", p, "d"])
    shell("7z-aes.zip", lambda p: ["7z", "a", "-tzip", "-snl", "-bd", "-bso0", "-mem=AES256", "-p" + PASSWORD, p, "d"])
    shell("7z-deflate64.zip", lambda p: ["7z", "a", "-tzip", "-bd", "-bso0", "-mm=Deflate64", p, "d"])
    shell("torva-aes.zip", lambda p: [CLI, "add", "-r", "-y", "--encrypt", p, "d"])
    path = os.path.join(work, "python.zip")
    with zipfile.ZipFile(path, "w") as z:
        for (name, data), method in zip(sorted(files.items()), (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED,
                                                                 zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA)):
            z.writestr(zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8)), data, compress_type=method)
        z.writestr(zipfile.ZipInfo("d/", (2021, 3, 4, 5, 6, 8)), b"")
    seeds.append(path)
    files["d/link"] = b"a.txt"
    return seeds, {name: hashlib.sha256(data).hexdigest() for name, data in files.items()}


def mutate(data, rng):
    data = bytearray(data)
    heads = [i for i in range(len(data) - 4) if data[i:i + 2] == b"PK" and data[i + 2:i + 4] in (b"\3\4", b"\1\2")]
    kind = rng.randrange(4)
    if kind == 0 or not heads:  # a few bytes anywhere
        for _ in range(rng.randint(1, 3)):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    elif kind == 1:  # a header field set to an edge value
        at = rng.choice(heads)
        local = data[at + 2] == 3
        fields = ((8, 2), (6, 2), (14, 4), (18, 4), (22, 4), (26, 2), (28, 2)) if local else \
                 ((10, 2), (8, 2), (16, 4), (20, 4), (24, 4), (28, 2), (30, 2), (38, 4))
        off, size = rng.choice(fields)
        old = int.from_bytes(data[at + off:at + off + size], "little")
        new = rng.choice([0, 1, old + 1, max(old - 1, 0), 2 ** (8 * size) - 1, 99, 12, 14, 8, 9, 93, 95, 98, 0x40, 8])
        data[at + off:at + off + size] = (new % 2 ** (8 * size)).to_bytes(size, "little")
    elif kind == 2:  # a byte of an entry's data, right behind its local header
        at = rng.choice([h for h in heads if data[h + 2] == 3] or heads)
        n, e = struct.unpack_from("<HH", data, at + 26)
        pos = at + 30 + n + e + rng.randrange(64)
        if pos < len(data):
            data[pos] ^= 0xFF
    else:  # the same change in the local and the central record of one entry: a consistent lie
        locals_ = [h for h in heads if data[h + 2] == 3]
        centrals = [h for h in heads if data[h + 2] == 1]
        if locals_ and centrals and len(locals_) == len(centrals):
            i = rng.randrange(len(locals_))
            field = rng.choice([(14, 16, 4), (22, 24, 4), (8, 10, 2), (6, 8, 2)])  # crc, size, method, flags
            value = rng.choice([0, 1, 100, 0xFFFFFFFF, 99, 8, 0x0800, 0x0001])
            for at, off in ((locals_[i], field[0]), (centrals[i], field[1])):
                data[at + off:at + off + field[2]] = (value % 2 ** (8 * field[2])).to_bytes(field[2], "little")
    return bytes(data)


def tree(root):
    out = {}
    for base, dirs, names in os.walk(root):
        for n in names + dirs:
            p = os.path.join(base, n)
            rel = os.path.relpath(p, root)
            if os.path.islink(p):
                out[rel] = hashlib.sha256(os.readlink(p).encode()).hexdigest()
            elif os.path.isfile(p):
                out[rel] = hashlib.sha256(open(p, "rb").read()).hexdigest()
    return out


def main():
    if os.path.exists(WORK):
        shutil.rmtree(WORK)
    os.makedirs(WORK)
    seeds, truth = make_seeds(WORK)
    problems, checked, passed_over, good = [], 0, 0, 0
    for seed in seeds:
        original = open(seed, "rb").read()
        rng = random.Random(os.path.basename(seed))
        for n in range(PER_SEED):
            if time.monotonic() > DEADLINE:
                break
            mutant = os.path.join(WORK, "m.zip")
            with open(mutant, "wb") as f:
                f.write(mutate(original, rng))
            out = os.path.join(WORK, "out")
            shutil.rmtree(out, ignore_errors=True)
            test = run([CLI, "test", mutant])
            extract = run([CLI, "extract", mutant, "-d", out, "-o"])
            label = "%s #%d" % (os.path.basename(seed), n)
            err = extract.stderr.decode(errors="replace")
            if test.returncode not in (0, 1, 2) or extract.returncode not in (0, 1, 2):
                problems.append("%s: exit %d / %d (a crash?)\n%s" % (label, test.returncode, extract.returncode, err))
                continue
            if any(p in err for p in PLACEMENT):
                passed_over += 1
                continue
            checked += 1
            if (test.returncode == 0) != (extract.returncode == 0):
                problems.append("%s: test exit %d, extract exit %d\n  test: %s\n  extract: %s" % (
                    label, test.returncode, extract.returncode,
                    test.stdout.decode(errors="replace").strip().replace("\n", " | ")[-300:], err.strip()[-300:]))
                shutil.copy(mutant, os.path.join(WORK, "disagree-%s-%d.zip" % (os.path.basename(seed), n)))
                continue
            if test.returncode == 0:
                good += 1
                extracted = tree(out)
                for rel, digest in extracted.items():
                    if rel in truth and truth[rel] != digest:
                        problems.append("%s: test passed, but %s extracted with wrong bytes" % (label, rel))
                # cat gives what extract wrote.
                for rel, digest in extracted.items():
                    if rel in truth and not os.path.islink(os.path.join(out, rel)):
                        cat = run([CLI, "cat", mutant, rel])
                        if cat.returncode != 0 or hashlib.sha256(cat.stdout).hexdigest() != digest:
                            problems.append("%s: test passed, but cat %s exits %d or gives other bytes" % (
                                label, rel, cat.returncode))
    print("mutants checked: %d (test passed %d), passed over for where they would go: %d" % (checked, good,
                                                                                            passed_over))
    for p in problems:
        print("FAIL", p)
    sys.exit(1 if problems or checked < len(seeds) * PER_SEED // 2 else 0)


main()
