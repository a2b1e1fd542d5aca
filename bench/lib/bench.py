#!/usr/bin/env python3
"""Runs the archive scenarios with hyperfine against the peer tools and prints ratio tables.

Called by bench/run, which installs the tools and builds torva-cli first. Every scenario
times Torva's command and each peer's in the same run (hyperfine, warm page cache), then
runs each command once more under /usr/bin/time for its peak memory.
"""

import argparse
import datetime
import fnmatch
import hashlib
import json
import os
import platform
import shlex
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(os.path.dirname(HERE), "corpus", "gen.py")
MIB = 1 << 20
GIB = 1 << 30


def log(msg):
    print(f"bench: {msg}", file=sys.stderr, flush=True)


def sh(cmd, cwd=None):
    subprocess.run(cmd, shell=True, check=True, cwd=cwd)


class Corpora:
    """Generates each corpus once per scale; a stamp file remembers what was made."""

    def __init__(self, root, scale):
        self.root = root
        self.scale = scale
        with open(GEN, "rb") as f:
            self.gen_hash = hashlib.sha256(f.read()).hexdigest()[:16]
        os.makedirs(root, exist_ok=True)

    def _ready(self, name, params, make):
        stamp = os.path.join(self.root, f".stamp-{name}")
        want = f"{self.gen_hash} {params}"
        if os.path.exists(stamp) and open(stamp).read() == want:
            return
        log(f"generating {name} ({params})")
        make()
        with open(stamp, "w") as f:
            f.write(want)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def small_zip(self):
        files = max(10, int(65535 * self.scale))
        folders = max(1, int(1000 * self.scale))

        def make():
            shutil.rmtree(self.path("small"), ignore_errors=True)
            sh(f"python3 {shlex.quote(GEN)} small small/tree --files {files} --folders {folders}", cwd=self.root)
            # -D: no folder entries, so 65535 files stay within the format's entry count.
            sh("rm -f small.zip && cd small && zip -q -r -D -6 ../small.zip tree", cwd=self.root)

        self._ready("small", f"{files} {folders}", make)
        return self.path("small.zip")

    def mixed_zip(self):
        size = int(GIB * self.scale)

        def make():
            shutil.rmtree(self.path("mixed"), ignore_errors=True)
            sh(f"python3 {shlex.quote(GEN)} mixed mixed/tree --bytes {size}", cwd=self.root)
            sh("rm -f mixed.zip && cd mixed && zip -q -r -6 ../mixed.zip tree", cwd=self.root)

        self._ready("mixed", str(size), make)
        return self.path("mixed.zip")

    def create_tree(self):
        size = int(200 * MIB * self.scale)

        def make():
            shutil.rmtree(self.path("create"), ignore_errors=True)
            sh(f"python3 {shlex.quote(GEN)} mixed create/tree --bytes {size} --seed 5", cwd=self.root)

        self._ready("create", str(size), make)
        return self.path("create")

    def mixed_thousand_tree(self):
        """128 MiB in about 1,000 files of 512 B .. 1 MiB: many of middling size."""
        size = int(128 * MIB * self.scale)

        def make():
            shutil.rmtree(self.path("create1000"), ignore_errors=True)
            sh(f"python3 {shlex.quote(GEN)} mixed create1000/tree --bytes {size} --seed 5 --largest-log2 20",
               cwd=self.root)

        self._ready("create1000", str(size), make)
        return self.path("create1000")

    def big_zip(self):
        size = int(GIB * self.scale)

        def make():
            shutil.rmtree(self.path("big"), ignore_errors=True)
            sh(f"python3 {shlex.quote(GEN)} single big/big.bin --bytes {size}", cwd=self.root)
            sh("rm -f big.zip && cd big && zip -q -6 ../big.zip big.bin", cwd=self.root)

        self._ready("big", str(size), make)
        return self.path("big.zip")

    def big_zeros_zip(self):
        """One entry of zeros, deflated: the inflater's fastest case (long matches only)."""
        size = int(GIB * self.scale)

        def make():
            shutil.rmtree(self.path("zeros"), ignore_errors=True)
            os.makedirs(self.path("zeros"))
            with open(self.path("zeros", "zeros.bin"), "wb") as f:
                f.truncate(size)
            sh("rm -f zeros.zip && cd zeros && zip -q -6 ../zeros.zip zeros.bin", cwd=self.root)

        self._ready("zeros", str(size), make)
        return self.path("zeros.zip")

    def million_zip(self):
        count = max(1000, int(1000000 * self.scale))

        def make():
            # Empty stored files in 1000 folders, written by Python's zipfile (Zip64 end records).
            sh(f"rm -f million.zip && python3 -c {shlex.quote(MILLION)} million.zip {count}", cwd=self.root)

        self._ready("million", str(count), make)
        return self.path("million.zip")

    def six_gib_zip(self):
        size = int(6 * GIB * self.scale)

        def make():
            # Stored zeros from sparse files, the holes dug back afterwards: a 6 GiB archive that
            # takes little disk and reads from the page cache; entries past 4 GiB and offsets
            # past 4 GiB in Zip64 fields.
            shutil.rmtree(self.path("six"), ignore_errors=True)
            os.makedirs(self.path("six"))
            for name, part in (("a.bin", 3 * size // 4), ("b.bin", size - 3 * size // 4)):
                with open(self.path("six", name), "wb") as f:
                    f.truncate(part)
            sh("rm -f six.zip && cd six && zip -q -0 ../six.zip a.bin b.bin && fallocate --dig-holes ../six.zip",
               cwd=self.root)

        self._ready("six", str(size), make)
        return self.path("six.zip")

    def folder_of(self, count):
        """A folder of count small text files (100 B .. 4 KiB) in count/100 subfolders; not scaled,
        the count is the point."""
        name = f"folder{count}"

        def make():
            shutil.rmtree(self.path(name), ignore_errors=True)
            sh(f"python3 {shlex.quote(GEN)} small {name}/tree --files {count} --folders {max(1, count // 100)} "
               f"--seed 7", cwd=self.root)

        self._ready(name, str(count), make)
        return self.path(name)

    def folder_zip(self, count):
        """The folder of folder_of(count) as an archive that zip made."""
        name = f"folder{count}.zip"

        def make():
            sh(f"rm -f {name} && cd folder{count} && zip -q -r -D -6 ../{name} tree", cwd=self.root)

        folder = self.folder_of(count)
        self._ready(name, str(count), make)
        return self.path(name)

    def aes_zip(self):
        """The mixed tree, encrypted by 7-Zip with WinZip AES-256 (deflate underneath)."""
        self.mixed_zip()

        def make():
            sh(f"rm -f aes.zip && cd mixed && 7z a -tzip -bd -bso0 -mx=5 -mem=AES256 -p{AES_PASSWORD} ../aes.zip tree",
               cwd=self.root)

        self._ready("aes", str(int(GIB * self.scale)), make)
        return self.path("aes.zip")

    def zstd_zip(self, cli):
        """The mixed tree with Zstandard entries, written by torva-cli: no peer here writes
        Zstandard into ZIP archives, but 7z and bsdtar read it."""
        self.mixed_zip()

        def make():
            sh(f"rm -f zstd.zip && cd mixed && {shlex.quote(cli)} add --no-sync -r -m zstd -l normal ../zstd.zip tree >/dev/null",
               cwd=self.root)

        self._ready("zstd", str(int(GIB * self.scale)), make)
        return self.path("zstd.zip")

    def small_file(self):
        def make():
            sh(f"python3 {shlex.quote(GEN)} file addone/bench-add.txt --bytes 1024", cwd=self.root)

        self._ready("addone", "1024", make)
        return self.path("addone")


MILLION = """
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for i in range(int(sys.argv[2])):
        z.writestr("d%03d/f%07d.txt" % (i % 1000, i), b"")
"""


class Command:
    def __init__(self, name, argv, cwd=None, prepare=None):
        self.name = name
        self.argv = argv
        self.cwd = cwd
        self.prepare = prepare

    def shell(self):
        line = shlex.join(self.argv)
        return f"cd {shlex.quote(self.cwd)} && {line}" if self.cwd else line


def hyperfine(cmd, runs, warmup, out_json, time_file=None):
    """Median and standard deviation in seconds. With time_file, the timed command runs under
    /usr/bin/time, which writes its peak memory there (for long single runs)."""
    args = ["hyperfine", "--style", "basic", "--runs", str(runs), "--warmup", str(warmup),
            "--export-json", out_json, "-n", cmd.name]
    if cmd.prepare:
        args += ["--prepare", cmd.prepare]
    line = cmd.shell()
    if time_file:
        timed = Command(cmd.name, ["/usr/bin/time", "-f", "%M", "-o", time_file] + cmd.argv, cmd.cwd)
        line = timed.shell()
    args.append(line)
    subprocess.run(args, check=True, stdout=sys.stderr)
    with open(out_json) as f:
        result = json.load(f)["results"][0]
    return result["median"], result.get("stddev") or 0.0


def read_time_file(path):
    """Peak resident set size in bytes that /usr/bin/time -f %M wrote to path."""
    with open(path) as f:
        kib = int(f.read().strip().splitlines()[-1])
    os.unlink(path)
    return kib * 1024


def peak_memory(cmd, time_file):
    """Peak resident set size in bytes of one run (after its prepare step)."""
    if cmd.prepare:
        sh(cmd.prepare)
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", time_file] + cmd.argv, cwd=cmd.cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_time_file(time_file)


class Scenario:
    def __init__(self, key, title, torva, peers, targets, runs, warmup=1, check=None, sizes=None, mem_limit=None):
        self.key = key
        self.title = title
        self.torva = torva          # Command, or None when torva-cli is missing
        self.peers = peers          # [Command]
        self.targets = targets      # [(peer name or None for the fastest peer, factor)]
        self.runs = runs
        self.warmup = warmup
        self.check = check          # callable run after Torva's timing: raises on a wrong result
        self.sizes = sizes          # {command name: path of the archive it made}
        self.mem_limit = mem_limit  # bytes: Torva's peak memory target


SCENARIO_KEYS = ["list", "cat", "list-million", "list-million-json", "cat-million", "extract-million", "test", "test-6gib", "extract", "create", "add", "add-nosync", "delete",
                 "delete-nosync", "create-1000-default", "create-1000-normal", "create-1000-maximum",
                 "big-extract", "big-test", "big-add", "folder-add-1000", "folder-add-10000",
                 "folder-add-100000", "batch-delete-1", "batch-delete-50", "batch-delete-names", "big-zeros-test",
                 "big-zeros-extract",
                 "aes-test", "aes-extract", "zstd-test", "zstd-extract"]
AES_PASSWORD = "bench-password"


def build_scenarios(c, cli, work, runs_override, wanted):
    """The scenarios named in wanted, in their fixed order; only their corpora are made."""
    def runs(n):
        return runs_override or n

    q = shlex.quote
    needs_mixed = wanted & {"test", "extract", "add", "add-nosync", "delete", "delete-nosync", "aes-test", "aes-extract",
                            "zstd-test", "zstd-extract"}
    needs_big = wanted & {"big-extract", "big-test", "big-add"}
    zeros = c.big_zeros_zip() if wanted & {"big-zeros-test", "big-zeros-extract"} else None
    small = c.small_zip() if wanted & {"list", "cat"} else None
    million = c.million_zip() if wanted & {"list-million", "list-million-json", "cat-million",
                                           "extract-million"} else None
    thousand = c.mixed_thousand_tree() if any(k.startswith("create-1000") for k in wanted) else None
    six = c.six_gib_zip() if "test-6gib" in wanted else None
    mixed = c.mixed_zip() if needs_mixed else None
    tree = c.create_tree() if "create" in wanted else None
    big = c.big_zip() if needs_big else None
    addone = c.small_file() if "add" in wanted else None
    out = os.path.join(work, "out")
    w = os.path.join(work, "w.zip")
    fresh_out = f"rm -rf {q(out)} && mkdir -p {q(out)}"
    # The copy is synced: a tool that syncs its own writes must not pay for the copy's.
    fresh_copy = f"rm -f {q(w)} && cp --reflink=auto {q(mixed or '')} {q(w)} && sync {q(w)}"

    files, middle = [], ""
    if mixed:
        with zipfile.ZipFile(mixed) as z:
            files = [i.filename for i in z.infolist() if not i.is_dir()]
        middle = files[len(files) // 2]

    def torva(*argv, **kw):
        return Command("torva-cli", [cli] + list(argv), **kw) if cli else None

    def check_extract(root):
        def run():
            sh(f"diff -r {q(root)} {q(os.path.join(out, 'tree'))} >/dev/null")
        return run

    def check_zip(path):
        def run():
            sh(f"unzip -tq {q(path)} >/dev/null")
        return run

    created = {name: os.path.join(work, f"create-{name}.zip") for name in ("torva-cli", "zip", "7z")}
    # The entry in the middle of the million-entry archive, named for cat and extract.
    len_million = max(1000, int(1000000 * c.scale))
    million_middle = "d%03d/f%07d.txt" % (len_million // 2 % 1000, len_million // 2)
    s = []
    if "list" in wanted:
        s.append(Scenario(
            "list", f"list {len(zipfile.ZipFile(small).namelist())} small files",
            torva("list", small),
            [Command("unzip -Z1", ["unzip", "-Z1", small]), Command("7z l", ["7z", "l", small]),
             Command("bsdtar -tf", ["bsdtar", "-tf", small])],
            [(None, 0.5)], runs(10)))
    if "list-million" in wanted:
        s.append(Scenario(
            "list-million", f"list {len(zipfile.ZipFile(million).infolist())} entries (Zip64)",
            torva("list", million),
            [Command("unzip -Z1", ["unzip", "-Z1", million]), Command("7z l", ["7z", "l", million]),
             Command("bsdtar -tf", ["bsdtar", "-tf", million])],
            [(None, 0.5)], runs(3)))
    if "list-million-json" in wanted:
        s.append(Scenario(
            "list-million-json", f"list --json of the {len_million} entries",
            torva("list", "--json", million),
            [Command("unzip -Z1", ["unzip", "-Z1", million])],
            [(None, 0.8)], runs(5)))
    if "cat-million" in wanted:
        s.append(Scenario(
            "cat-million", f"cat one named entry of {len_million}",
            torva("cat", million, million_middle),
            [Command("unzip -p", ["unzip", "-p", million, million_middle])],
            [(None, 1.0)], runs(5)))
    if "extract-million" in wanted:
        s.append(Scenario(
            "extract-million", f"extract one named entry of {len_million}",
            torva("extract", million, million_middle, "-d", out, prepare=fresh_out),
            [Command("unzip -q", ["unzip", "-q", "-o", million, million_middle, "-d", out], prepare=fresh_out)],
            [(None, 0.6)], runs(5)))
    if "test-6gib" in wanted:
        s.append(Scenario(
            "test-6gib", f"test a {os.path.getsize(six) / GIB:.1f} GiB archive (Zip64, stored zeros)",
            torva("test", six),
            [Command("unzip -tq", ["unzip", "-tq", six]), Command("7z t", ["7z", "t", six]),
             Command("bsdtar -xOf", ["sh", "-c", f"bsdtar -xOf {q(six)} >/dev/null"])],
            [], runs(2), mem_limit=64 * MIB))
    if "test" in wanted:
        s.append(Scenario(
            "test", f"test {os.path.getsize(mixed) / MIB:.0f} MiB archive ({len(files)} files)",
            torva("test", mixed),
            [Command("unzip -tq", ["unzip", "-tq", mixed]), Command("7z t", ["7z", "t", mixed]),
             Command("python3 zipfile -t", ["python3", "-m", "zipfile", "-t", mixed])],
            [(None, 0.5)], runs(3)))
    if "extract" in wanted:
        s.append(Scenario(
            "extract", f"extract all of the {os.path.getsize(mixed) / MIB:.0f} MiB archive",
            torva("extract", mixed, "-d", out, prepare=fresh_out),
            [Command("unzip -q", ["unzip", "-q", mixed, "-d", out], prepare=fresh_out),
             Command("7z x", ["7z", "x", "-y", f"-o{out}", mixed], prepare=fresh_out),
             Command("bsdtar -xf", ["bsdtar", "-xf", mixed, "-C", out], prepare=fresh_out)],
            [(None, 0.5)], runs(3), check=check_extract(os.path.join(c.root, "mixed", "tree"))))
    if "create" in wanted:
        # The folder "tree" inside the corpus folder: every tool stores the same relative names.
        tree_size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
        s.append(Scenario(
            "create", f"create from {tree_size / MIB:.0f} MiB at maximum compression",
            torva("add", created["torva-cli"], "-r", "-l", "maximum", "tree", cwd=tree,
                  prepare=f"rm -f {q(created['torva-cli'])}"),
            [Command("zip -9 -r", ["zip", "-q", "-9", "-r", created["zip"], "tree"], cwd=tree,
                     prepare=f"rm -f {q(created['zip'])}"),
             Command("7z a -tzip -mx=9", ["7z", "a", "-tzip", "-mx=9", created["7z"], "tree"], cwd=tree,
                     prepare=f"rm -f {q(created['7z'])}")],
            [(None, 0.5)], runs(3), warmup=0, check=check_zip(created["torva-cli"]),
            sizes={"torva-cli": created["torva-cli"], "zip -9 -r": created["zip"],
                   "7z a -tzip -mx=9": created["7z"]}))
    # The tree of about 1,000 files of 512 B .. 1 MiB at three levels: torva-cli's default
    # (maximum) and normal against 7z's default, maximum against 7z's maximum, with zip -9's
    # size beside it.
    for key, level, peer_argv, peer_name in (
            ("create-1000-default", None, [], "7z a -tzip"),
            ("create-1000-normal", "normal", [], "7z a -tzip"),
            ("create-1000-maximum", "maximum", ["-mx=9"], "7z a -tzip -mx=9")):
        if key not in wanted:
            continue
        tree_size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(thousand) for f in fs)
        tree_files = sum(len(fs) for _, _, fs in os.walk(thousand))
        what = f"level {level}" if level else "the default level"
        peers = [Command(peer_name, ["7z", "a", "-tzip"] + peer_argv + [created["7z"], "tree"], cwd=thousand,
                         prepare=f"rm -f {q(created['7z'])}")]
        sizes = {"torva-cli": created["torva-cli"], peer_name: created["7z"]}
        if level == "maximum":
            peers.append(Command("zip -9 -r", ["zip", "-q", "-9", "-r", created["zip"], "tree"], cwd=thousand,
                                 prepare=f"rm -f {q(created['zip'])}"))
            sizes["zip -9 -r"] = created["zip"]
        s.append(Scenario(
            key, f"create from {tree_size / MIB:.0f} MiB in {tree_files} files at {what}",
            torva(*(["add", created["torva-cli"], "-r"] + (["-l", level] if level else []) + ["tree"]), cwd=thousand,
                  prepare=f"rm -f {q(created['torva-cli'])}"),
            peers, [(peer_name, 0.5)], runs(5), warmup=1, check=check_zip(created["torva-cli"]), sizes=sizes))
    # The in-place changes flush the archive to disk (fsync) unless --no-sync is given; the
    # peers never flush. So each change is measured twice under equal guarantees: Torva
    # flushing against each peer followed by `sync FILE`, and --no-sync against the bare peers.
    def peer(name, argv, durable, **kw):
        if not durable:
            return Command(name, argv, **kw)
        return Command(f"{name}; sync", ["sh", "-c", f"{shlex.join(argv)} && sync {q(w)}"], **kw)

    for key, flags, what in (("add", [], ""), ("add-nosync", ["--no-sync"], " (--no-sync)")):
        if key not in wanted:
            continue
        durable = not flags
        zip_g, seven_u = ("zip -g; sync", "7z u; sync") if durable else ("zip -g", "7z u")
        s.append(Scenario(
            key, "add one 1 KiB file to that archive" + what,
            torva("add", *flags, w, "bench-add.txt", cwd=addone, prepare=fresh_copy),
            [peer("zip -g", ["zip", "-q", "-g", w, "bench-add.txt"], durable, cwd=addone, prepare=fresh_copy),
             peer("7z u", ["7z", "u", w, "bench-add.txt"], durable, cwd=addone, prepare=fresh_copy),
             peer("python3 zipfile 'a'", ["python3", "-c",
                  "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'a') as z: z.write(sys.argv[2])",
                  w, "bench-add.txt"], durable, cwd=addone, prepare=fresh_copy)],
            [(zip_g, 1.0), (seven_u, 0.01)], runs(5), check=check_zip(w)))
    for key, flags, what in (("delete", [], ""), ("delete-nosync", ["--no-sync"], " (--no-sync)")):
        if key not in wanted:
            continue
        durable = not flags
        s.append(Scenario(
            key, "delete one entry from the middle of that archive" + what,
            torva("delete", *flags, w, middle, prepare=fresh_copy),
            [peer("zip -d", ["zip", "-q", "-d", w, middle], durable, prepare=fresh_copy),
             peer("7z d", ["7z", "d", w, middle], durable, prepare=fresh_copy)],
            [(None, 0.5)], runs(5), check=check_zip(w)))
    if "cat" in wanted:
        # One entry from the middle of the directory of the 65535-entry archive.
        with zipfile.ZipFile(small) as z:
            names = z.namelist()
        one = names[len(names) // 2]
        s.append(Scenario(
            "cat", f"cat one entry of {len(names)}",
            torva("cat", small, one), [Command("unzip -p", ["unzip", "-p", small, one])],
            [(None, 1.0)], runs(20)))
    if needs_big:
        size = f"{zipfile.ZipFile(big).infolist()[0].file_size / MIB:.0f} MiB"
        source = os.path.join(c.root, "big")
        bw = os.path.join(work, "big-add.zip")
    # One large deflated entry: the inflater, the CRC-32 and the writes are all there is.
    singles = []
    if needs_big:
        singles.append(("big", big, size, os.path.join(source, "big.bin")))
    if zeros:
        singles.append(("big-zeros", zeros, f"{zipfile.ZipFile(zeros).infolist()[0].file_size / MIB:.0f} MiB zeros",
                        os.path.join(c.root, "zeros", "zeros.bin")))
    for prefix, archive, what, original in singles:
        name = os.path.basename(original)
        if f"{prefix}-extract" in wanted:
            s.append(Scenario(
                f"{prefix}-extract", f"extract one {what} entry",
                torva("extract", archive, "-d", out, prepare=fresh_out),
                [Command("bsdtar -xf", ["bsdtar", "-xf", archive, "-C", out], prepare=fresh_out),
                 Command("unzip -q", ["unzip", "-q", archive, "-d", out], prepare=fresh_out),
                 Command("7z x", ["7z", "x", "-y", f"-o{out}", archive], prepare=fresh_out)],
                [("bsdtar -xf", 0.5)], runs(3), mem_limit=64 * MIB,
                check=lambda original=original, name=name: sh(f"cmp {q(original)} {q(os.path.join(out, name))}")))
        if f"{prefix}-test" in wanted:
            s.append(Scenario(
                f"{prefix}-test", f"test one {what} entry",
                torva("test", archive),
                [Command("bsdtar -xOf", ["sh", "-c", f"bsdtar -xOf {q(archive)} >/dev/null"]),
                 Command("unzip -tq", ["unzip", "-tq", archive]), Command("7z t", ["7z", "t", archive])],
                [("bsdtar -xOf", 0.5)], runs(3), mem_limit=64 * MIB))
    if "big-add" in wanted:
        s.append(Scenario(
            "big-add", f"add one {size} file at maximum compression",
            torva("add", bw, "-l", "maximum", "big.bin", cwd=source, prepare=f"rm -f {q(bw)}"),
            [Command("zip -9", ["zip", "-q", "-9", bw, "big.bin"], cwd=source, prepare=f"rm -f {q(bw)}")],
            [], 1, warmup=0, mem_limit=100 * MIB, check=check_zip(bw)))
    # Adding a folder of small files in one call, and deleting many entries in one call. Torva
    # runs with --no-sync, so that its guarantees match the peers' (none of them flushes).
    for count in (1000, 10000, 100000):
        key = f"folder-add-{count}"
        if key not in wanted:
            continue
        folder = c.folder_of(count)
        made = {name: os.path.join(work, f"folder-{name}.zip") for name in ("torva", "zip", "7z", "bsdtar")}
        s.append(Scenario(
            key, f"add a folder of {count} small files in one call (--no-sync)",
            torva("add", "--no-sync", "-l", "normal", made["torva"], "-r", "tree", cwd=folder,
                  prepare=f"rm -f {q(made['torva'])}"),
            [Command("zip -r", ["zip", "-q", "-r", made["zip"], "tree"], cwd=folder, prepare=f"rm -f {q(made['zip'])}"),
             Command("7z a -tzip", ["7z", "a", "-tzip", made["7z"], "tree"], cwd=folder,
                     prepare=f"rm -f {q(made['7z'])}"),
             Command("bsdtar -a -cf", ["bsdtar", "-a", "-cf", made["bsdtar"], "tree"], cwd=folder,
                     prepare=f"rm -f {q(made['bsdtar'])}")],
            [(None, 0.3)], runs(3), warmup=0, check=check_zip(made["torva"])))
    # One pattern each, as a user deletes: names ending in 01 (1%) and in an even digit (50%).
    for key, pattern in (("batch-delete-1", "*01.txt"), ("batch-delete-50", "*[02468].txt")):
        if key not in wanted:
            continue
        source = c.folder_zip(10000)
        with zipfile.ZipFile(source) as z:
            names = [i.filename for i in z.infolist()]
        gone = [n for n in names if fnmatch.fnmatchcase(n, pattern)]
        bd = os.path.join(work, "batch-delete.zip")
        copy = f"rm -f {q(bd)} && cp --reflink=auto {q(source)} {q(bd)} && sync {q(bd)}"
        s.append(Scenario(
            key, f"delete {len(gone)} of {len(names)} entries by one pattern (--no-sync)",
            torva("delete", "--no-sync", bd, pattern, prepare=copy),
            [Command("zip -d", ["zip", "-q", "-d", bd, pattern], prepare=copy),
             Command("7z d", ["7z", "d", bd, pattern], prepare=copy)],
            [(None, 0.5)], runs(5), check=check_zip(bd)))
    # Encrypted and Zstandard archives of the same tree: the password comes from a file.
    password_file = os.path.join(work, "password")
    with open(password_file, "w") as f:
        f.write(AES_PASSWORD + "\n")
    for kind in ("aes", "zstd"):
        if not wanted & {f"{kind}-test", f"{kind}-extract"}:
            continue
        if kind == "zstd" and not cli:
            continue
        archive = c.aes_zip() if kind == "aes" else c.zstd_zip(cli)
        secret = ["--password-file", password_file] if kind == "aes" else []
        seven = [f"-p{AES_PASSWORD}"] if kind == "aes" else []
        what = "AES-256" if kind == "aes" else "Zstandard"
        size = f"{os.path.getsize(archive) / MIB:.0f} MiB {what} archive"
        if f"{kind}-test" in wanted:
            s.append(Scenario(
                f"{kind}-test", f"test the {size}", torva("test", archive, *secret),
                [Command("7z t", ["7z", "t", *seven, archive])], [(None, 1.0)], runs(3)))
        if f"{kind}-extract" in wanted:
            peers = [Command("7z x", ["7z", "x", "-y", *seven, f"-o{out}", archive], prepare=fresh_out)]
            if kind == "zstd":
                peers.append(Command("bsdtar -xf", ["bsdtar", "-xf", archive, "-C", out], prepare=fresh_out))
            s.append(Scenario(
                f"{kind}-extract", f"extract all of the {size}",
                torva("extract", archive, "-d", out, *secret, prepare=fresh_out), peers, [(None, 1.0)], runs(3),
                check=check_extract(os.path.join(c.root, "mixed", "tree"))))
    # Half of the entries named one by one on the command line, as a script or xargs does.
    if "batch-delete-names" in wanted:
        source = c.folder_zip(10000)
        with zipfile.ZipFile(source) as z:
            names = [i.filename for i in z.infolist() if not i.is_dir()][::2]
        bd = os.path.join(work, "batch-delete.zip")
        listed = os.path.join(work, "batch-delete-names.txt")
        with open(listed, "w") as f:
            f.write("\n".join(names) + "\n")
        copy = f"rm -f {q(bd)} && cp --reflink=auto {q(source)} {q(bd)} && sync {q(bd)}"
        # The names go through the shell's word splitting (they hold no blanks): one command
        # line far longer than hyperfine's own argument may be.
        spread = 'set -f; exec "$@" $(cat "$LIST")'
        s.append(Scenario(
            "batch-delete-names", f"delete {len(names)} entries named one by one (--no-sync)",
            Command("torva-cli", ["env", f"LIST={listed}", "sh", "-c", spread, "sh", cli, "delete", "--no-sync", bd],
                    prepare=copy) if cli else None,
            [Command("zip -d", ["env", f"LIST={listed}", "sh", "-c", spread, "sh", "zip", "-q", "-d", bd],
                     prepare=copy)],
            [(None, 0.5)], runs(5), check=check_zip(bd)))
    return s


def fmt_time(t):
    if t is None:
        return "-"
    if t < 1:
        return f"{t * 1000:.0f} ms"
    return f"{t:.2f} s"


def fmt_mem(b):
    if b is None:
        return "-"
    return f"{b / MIB:.0f} MiB" if b >= 10 * MIB else f"{b / MIB:.1f} MiB"


def run_scenario(sc, work):
    res = {"key": sc.key, "title": sc.title, "times": {}, "mem": {}, "sizes": {}, "errors": {}, "targets": [],
           "mem_limit": sc.mem_limit}
    commands = ([sc.torva] if sc.torva else []) + sc.peers
    for cmd in commands:
        log(f"{sc.key}: {cmd.name}")
        try:
            time_file = os.path.join(work, "peak-memory.txt")
            single = sc.runs == 1 and sc.warmup == 0  # measure memory in the one timed run
            med, _ = hyperfine(cmd, sc.runs, sc.warmup, os.path.join(work, f"{sc.key}-{len(res['times'])}.json"),
                               time_file if single else None)
            res["times"][cmd.name] = med
            if cmd is sc.torva and sc.check:
                sc.check()
            if sc.sizes and cmd.name in sc.sizes:
                res["sizes"][cmd.name] = os.path.getsize(sc.sizes[cmd.name])
            res["mem"][cmd.name] = read_time_file(time_file) if single else peak_memory(cmd, time_file)
        except (subprocess.CalledProcessError, OSError, ValueError) as e:
            log(f"{sc.key}: {cmd.name} failed: {e}")
            res["errors"][cmd.name] = str(e)
            res["times"].pop(cmd.name, None)
    peers = {p.name: res["times"][p.name] for p in sc.peers if p.name in res["times"]}
    torva_t = res["times"].get("torva-cli")
    for peer, factor in sc.targets:
        if peer is None:
            ref_name = min(peers, key=peers.get) if peers else None
        else:
            ref_name = peer if peer in peers else None
        ratio = torva_t / peers[ref_name] if (torva_t and ref_name) else None
        res["targets"].append({"peer": ref_name, "factor": factor, "ratio": ratio,
                               "met": ratio is not None and ratio <= factor})
    return res


def render(results, scale, cli, load_before, rerun=None):
    lines = []
    cpu = ""
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "")
    except OSError:
        pass
    mem_total = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    lines.append(f"Machine: {os.cpu_count()} cores ({cpu}), {mem_total / GIB:.0f} GiB memory, "
                 f"{platform.system()} {platform.release()}.  ")
    lines.append(f"Run: {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}, scale {scale}, "
                 f"warm page cache, hyperfine medians.{'' if cli else ' torva-cli missing: peers only.'}  ")
    lines.append(f"Load average (1 min) {load_before:.1f} at the start, {os.getloadavg()[0]:.1f} at the end "
                 f"(other work on the machine shows up as noise).")
    if rerun:
        lines[-1] += "  "
        lines.append(f"This update re-ran {', '.join(rerun)}; the other rows come from the run before.")
    lines.append("")
    lines.append("| scenario | Torva | peers (median) | Torva / peer | target | met |")
    lines.append("|---|---|---|---|---|---|")
    for r in results:
        peers = ", ".join(f"{n} {fmt_time(t)}" for n, t in r["times"].items() if n != "torva-cli")
        for n, e in r["errors"].items():
            if n != "torva-cli":
                peers += f", {n} failed"
        torva = fmt_time(r["times"].get("torva-cli")) if "torva-cli" not in r["errors"] else "failed"
        if not r["targets"]:
            lines.append(f"| {r['title']} | {torva} | {peers} | - | memory, below | - |")
            continue
        for i, t in enumerate(r["targets"]):
            ratio = f"{t['ratio']:.3g} x {t['peer']}" if t["ratio"] is not None else "-"
            target = f"<= {t['factor']} x {t['peer'] or 'fastest'}"
            met = "yes" if t["met"] else ("no" if t["ratio"] is not None else "-")
            if i == 0:
                lines.append(f"| {r['title']} | {torva} | {peers} | {ratio} | {target} | {met} |")
            else:
                lines.append(f"| | | | {ratio} | {target} | {met} |")
    lines.append("")
    lines.append("Peak memory (maximum resident set size, one run each):")
    lines.append("")
    lines.append("| scenario | Torva | peers | target | met |")
    lines.append("|---|---|---|---|---|")
    for r in results:
        peers = ", ".join(f"{n} {fmt_mem(m)}" for n, m in r["mem"].items() if n != "torva-cli")
        mine = r["mem"].get("torva-cli")
        limit = r.get("mem_limit")
        target = f"< {fmt_mem(limit)}" if limit else "-"
        met = ("yes" if mine < limit else "no") if (limit and mine) else "-"
        lines.append(f"| {r['title']} | {fmt_mem(mine)} | {peers} | {target} | {met} |")
    sized = [r for r in results if r["sizes"]]
    if sized:
        lines.append("")
        lines.append("Archive sizes:")
        lines.append("")
        for r in sized:
            ref = r["sizes"].get("zip -9 -r")
            parts = []
            for n, b in r["sizes"].items():
                rel = f" ({(b / ref - 1) * 100:+.2f}% vs zip -9)" if ref and n != "zip -9 -r" else ""
                parts.append(f"{n} {b:,} bytes{rel}")
            lines.append(f"- {r['title']}: " + "; ".join(parts))
    failures = [(r["key"], n, e) for r in results for n, e in r["errors"].items()]
    if failures:
        lines.append("")
        lines.append("Failed runs:")
        for k, n, e in failures:
            lines.append(f"- {k}, {n}: {e}")
    return "\n".join(lines) + "\n"


def run_gbench(build_dir, work):
    """Runs the Google Benchmark programs built under BUILD/bench; returns markdown."""
    root = os.path.join(build_dir, "bench")
    progs = []
    for d, dirs, fs in os.walk(root):
        dirs[:] = [x for x in dirs if x != "CMakeFiles"]
        for f in fs:
            p = os.path.join(d, f)
            if os.access(p, os.X_OK) and not f.endswith((".so", ".a", ".sh")) and "." not in f:
                progs.append(p)
    if not progs:
        return ""
    lines = ["", "GUI benchmarks (Google Benchmark, real time per iteration):", "",
             "| program | benchmark | time |", "|---|---|---|"]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for p in sorted(progs):
        out = os.path.join(work, os.path.basename(p) + ".json")
        log(f"gui benchmark {os.path.relpath(p, build_dir)}")
        r = subprocess.run([p, "--benchmark_format=console", f"--benchmark_out={out}", "--benchmark_out_format=json"],
                           env=env, stdout=sys.stderr, stderr=sys.stderr)
        if r.returncode != 0 or not os.path.exists(out):
            lines.append(f"| {os.path.basename(p)} | (failed with exit code {r.returncode}) | |")
            continue
        with open(out) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            unit = b.get("time_unit", "ns")
            lines.append(f"| {os.path.basename(p)} | {b['name']} | {b['real_time']:.3g} {unit} |")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default="")
    ap.add_argument("--build-dir", default="")
    ap.add_argument("--dir", required=True)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--runs", type=int, default=0)
    ap.add_argument("--record", default="")
    ap.add_argument("--corpus-only", action="store_true", help="generate the corpora and stop")
    ap.add_argument("scenarios", nargs="*")
    args = ap.parse_args()

    work = os.path.join(args.dir, "work")
    os.makedirs(work, exist_ok=True)
    c = Corpora(os.path.join(args.dir, "corpus"), args.scale)
    unknown = set(args.scenarios) - set(SCENARIO_KEYS) - {"gui"}
    if unknown:
        ap.error(f"unknown scenario {', '.join(sorted(unknown))}; known: {' '.join(SCENARIO_KEYS)} gui")
    wanted = set(args.scenarios or SCENARIO_KEYS)
    chosen = build_scenarios(c, args.cli, work, args.runs, wanted)
    if args.corpus_only:
        return
    load_before = os.getloadavg()[0]
    results = [run_scenario(s, work) for s in chosen]
    gui = ""
    if args.build_dir and (not args.scenarios or "gui" in args.scenarios):
        gui = run_gbench(args.build_dir, work)
    # A run of some scenarios replaces their rows in the last run's results at this scale: those
    # recorded next to --record's file when recording (so a recording keeps every row it did not
    # re-run, whatever ran in the scratch folder meanwhile), else the scratch folder's.
    saved = os.path.join(args.dir, f"results-{args.scale:g}.json")
    recorded = os.path.splitext(args.record)[0] + ".json" if args.record else ""
    base = recorded if recorded and os.path.exists(recorded) else saved
    if args.scenarios and os.path.exists(base):
        with open(base) as f:
            last = json.load(f)
        if isinstance(last, dict) and last.get("scale") == args.scale:
            fresh = {r["key"]: r for r in results}
            old = {r["key"]: r for r in last["scenarios"]}
            merged = {**old, **fresh}
            results = [merged[k] for k in SCENARIO_KEYS if k in merged]
            gui = gui or last.get("gui", "")
    rerun = [r["key"] for r in results if r["key"] in set(args.scenarios)] if args.scenarios else None
    text = render(results, args.scale, args.cli, load_before, rerun) + gui
    print(text)
    with open(os.path.join(args.dir, "results.md"), "w") as f:
        f.write(text)
    for path in [saved] + ([recorded] if recorded else []):
        with open(path, "w") as f:
            json.dump({"scale": args.scale, "scenarios": results, "gui": gui}, f, indent=1)
    if args.record:
        # Notes written by hand below the marker survive a new recording.
        marker = "<!-- notes: kept by bench/run --record -->"
        notes = ""
        if os.path.exists(args.record):
            old = open(args.record).read()
            if marker in old:
                notes = old[old.index(marker):]
        with open(args.record, "w") as f:
            f.write("# Benchmark results\n\nThe last run of `bench/run --record` (usage: `bench/run --help`).\n\n")
            f.write(text)
            f.write("\n" + (notes or marker + "\n"))
        log(f"table written to {args.record}")


if __name__ == "__main__":
    main()
