#!/usr/bin/env python3
"""A table of archives from every writer at hand, read by torva-cli and held to the truth.

    writers_table.py TORVA_CLI WORKDIR [--npm NPMDIR]

Run under the time zone to check (TZ) and umask 022. One source tree (modes 0755/0644/0600,
a symbolic link, an empty folder, a UTF-8 name, a name with a backslash, odd-second times) is
zipped by Info-ZIP zip (plain and with traditional encryption), 7-Zip (every method it writes,
WinZip AES), bsdtar, Python's zipfile (its methods, with modes and links as Unix tools store
them), Java's jar when it is installed, and torva-cli itself (AES, links); with --npm, instead, by
npm's ZIP libraries yazl, jszip, archiver and adm-zip (npm_writers/writers.mjs, installed
into NPMDIR by npm ci from its lock file; exit 77 when that install fails). A crafted archive
adds what no writer here makes on demand: a Unicode Path field over a code page 437 name, an
NTFS time alone, the old Info-ZIP Unix time alone, a DOS read-only file, a name that is no
UTF-8.

For each archive torva-cli's test, extract, list --json and cat must agree with each other
and with the truth: the extracted tree has the source's names, bytes, link targets, modes
(less the umask) and times (exact where the archive holds an exact time, the DOS time read as
local time otherwise); list --json gives Python's sizes and CRC-32s, the names as the right
peer reads them, and as unix_time the time the file got on disk. Prints one row per archive
and exits 1 when any row fails.
"""
import fcntl
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import time
import zipfile
import zlib

CLI, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
NPM_DIR = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--npm" else None
NPM_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "npm_writers")
SKIPPED = 77  # the exit code of a run whose writers could not be installed
PASSWORD = "table pw"
FILE_TIME, DIR_TIME = 1614834367, 1600000001  # odd seconds: no DOS time holds them
ENV = dict(os.environ, TORVA_PASSWORD=PASSWORD)
failures = []


def run(args, cwd=None, ok=(0,)):
    p = subprocess.run(args, cwd=cwd, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if ok is not None and p.returncode not in ok:
        raise RuntimeError("%s: exit %d\n%s%s" % (" ".join(args), p.returncode, p.stdout.decode(errors="replace"),
                                                  p.stderr.decode(errors="replace")))
    return p


def make_source(root):
    top = os.path.join(root, "top")
    os.makedirs(os.path.join(top, "sub"))
    os.makedirs(os.path.join(top, "empty"))
    text = "".join("line %d of a text that compresses\n" % i for i in range(3000)).encode()
    files = {"top/run.sh": (b"echo hi\n", 0o755), "top/secret": (b"s", 0o600), "top/caf\u00e9.txt": (b"utf-8", 0o644),
             "top/back\\slash.txt": (b"a backslash", 0o644), "top/sub/a.txt": (text, 0o644)}
    for name, (data, mode) in files.items():
        path = os.path.join(root, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        os.utime(path, (FILE_TIME, FILE_TIME))
    os.symlink("sub/a.txt", os.path.join(top, "link"))
    for d in ("top/sub", "top/empty", "top"):
        os.chmod(os.path.join(root, d), 0o755)
        os.utime(os.path.join(root, d), (DIR_TIME, DIR_TIME))


def tree(root):
    """path -> (kind, mode, mtime, sha-or-target) for everything below root."""
    out = {}
    for base, dirs, names in os.walk(root):
        for n in dirs + names:
            p = os.path.join(base, n)
            rel = os.path.relpath(p, root)
            st = os.lstat(p)
            if os.path.islink(p):
                out[rel] = ("l", None, None, os.readlink(p))
            elif os.path.isdir(p):
                out[rel] = ("d", st.st_mode & 0o7777, int(st.st_mtime), None)
            else:
                out[rel] = ("f", st.st_mode & 0o7777, int(st.st_mtime),
                            hashlib.sha256(open(p, "rb").read()).hexdigest())
    return out


def dos_time(t):
    """The time a DOS date-time of moment t gives back, read as local time (even seconds)."""
    lt = time.localtime(t)
    return int(time.mktime(lt[:5] + (lt.tm_sec // 2 * 2,) + (0, 0, -1)))


def utc_dos_time(t):
    """The time a DOS date-time written from the UTC clock of moment t gives back, read as local
    time as every reader reads a DOS time."""
    ut = time.gmtime(t)
    return int(time.mktime(ut[:5] + (ut.tm_sec // 2 * 2,) + (0, 0, -1)))


def unix_entry(z, name, data, mode, t, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, time.localtime(t)[:6])
    info.create_system = 3
    info.external_attr = (mode << 16) | (0x10 if name.endswith("/") else 0)
    info.compress_type = method
    z.writestr(info, data)


def python_archive(path, src, method):
    with zipfile.ZipFile(path, "w") as z:
        for base, dirs, names in sorted(os.walk(src)):
            for n in sorted(dirs + names):
                p = os.path.join(base, n)
                rel = os.path.relpath(p, src)
                st = os.lstat(p)
                if os.path.islink(p):
                    unix_entry(z, rel, os.readlink(p).encode(), 0o120777, st.st_mtime, zipfile.ZIP_STORED)
                elif os.path.isdir(p):
                    unix_entry(z, rel + "/", b"", 0o040000 | (st.st_mode & 0o777), st.st_mtime, zipfile.ZIP_STORED)
                else:
                    unix_entry(z, rel, open(p, "rb").read(), 0o100000 | (st.st_mode & 0o777), st.st_mtime, method)


def crafted_archive(path):
    """Entries with the fields no writer here makes on demand, and the tree they give."""
    def field(tag, data):
        return struct.pack("<HH", tag, len(data)) + data
    up_name = "\u00fcnic\u00f6de.txt"
    stored = "xnicxde.txt".encode()
    ntfs = field(0x000A, b"\0\0\0\0" + field(1, struct.pack("<QQQ", *[(FILE_TIME + 11644473600) * 10**7] * 3)))
    old_unix = field(0x5855, struct.pack("<II", FILE_TIME, FILE_TIME + 2))
    with zipfile.ZipFile(path, "w") as z:
        i = zipfile.ZipInfo(stored.decode(), (2020, 1, 1, 0, 0, 0))
        i.extra = field(0x7075, b"\x01" + struct.pack("<I", zlib.crc32(stored)) + up_name.encode())
        i.create_system = 3
        i.external_attr = 0o100644 << 16
        z.writestr(i, b"unicode path")
        for name, extra in (("ntfs.txt", ntfs), ("oldunix.txt", old_unix)):
            i = zipfile.ZipInfo(name, (1999, 1, 1, 0, 0, 0))
            i.extra = extra
            i.create_system = 3
            i.external_attr = 0o100644 << 16
            z.writestr(i, name.encode())
        i = zipfile.ZipInfo("readonly.txt", (2021, 3, 4, 5, 6, 8))
        i.create_system = 0
        i.external_attr = 0x21  # read-only, archive
        z.writestr(i, b"read only")
        i = zipfile.ZipInfo("11111111.txt", (2021, 3, 4, 5, 6, 8))
        i.create_system = 0
        z.writestr(i, b"code page 437")
    data = open(path, "rb").read().replace(b"11111111.txt", b"cp437_\x81\x82.txt")
    open(path, "wb").write(data)
    # The name as the right peers read it; the readers' results (unzip for the Unicode Path,
    # Python for code page 437, 7z for the NTFS time, unzip for the old Unix field).
    dos = dos_time(time.mktime((2021, 3, 4, 5, 6, 8, 0, 0, -1)))
    return {up_name: ("f", 0o644, None, b"unicode path"), "ntfs.txt": ("f", 0o644, FILE_TIME, b"ntfs.txt"),
            "oldunix.txt": ("f", 0o644, FILE_TIME + 2, b"oldunix.txt"),
            "readonly.txt": ("f", 0o444, dos, b"read only"),
            "cp437_\u00fc\u00e9.txt": ("f", None, dos, b"code page 437")}


def writers(work, src):
    """(archive, times, skipped entries expected, names left out, made on DOS) for every writer
    at hand. times: True where the archive holds exact times, False for DOS times in local
    time, None for none worth comparing (jar), "utc" for DOS times that hold the UTC clock."""
    made = []

    def make(name, command, exact=True, skipped=0, cwd=src, without=(), dos=False):
        path = os.path.join(work, name)
        try:
            run(command(path), cwd=cwd)
        except (RuntimeError, FileNotFoundError) as e:
            if name.startswith("7z-zstd") or name.startswith("7z-xz"):
                return  # a method this 7-Zip may not write
            raise
        made.append((path, exact, skipped, set(without), dos))

    make("zip.zip", lambda p: ["zip", "-qry", p, "top"])
    make("zip-zipcrypto.zip", lambda p: ["zip", "-qry", "-P", PASSWORD, p, "top"])
    for m in ("Deflate", "Deflate64", "BZip2", "LZMA", "XZ", "Zstd"):
        make("7z-%s.zip" % m.lower(), lambda p, m=m: ["7z", "a", "-tzip", "-snl", "-bd", "-bso0", "-mm=" + m, p, "top"])
    make("7z-ppmd.zip", lambda p: ["7z", "a", "-tzip", "-snl", "-bd", "-bso0", "-mm=PPMd", p, "top"], skipped=-1)
    make("7z-aes.zip", lambda p: ["7z", "a", "-tzip", "-snl", "-bd", "-bso0", "-mem=AES256", "-p" + PASSWORD, p, "top"])
    make("bsdtar.zip", lambda p: ["bsdtar", "-a", "-cf", p, "top"])
    # torva-cli's add takes "\\" in a file's name for a folder separator: its copy of the
    # tree goes without that file.
    own = os.path.join(work, "own")
    shutil.copytree(src, own, symlinks=True)
    os.remove(os.path.join(own, "top", "back\\slash.txt"))
    os.utime(os.path.join(own, "top"), (DIR_TIME, DIR_TIME))
    make("torva-aes.zip", lambda p: [CLI, "add", "-r", "-y", "--encrypt", p, "top"], cwd=own,
         without={"top/back\\slash.txt"})
    for method, label in ((zipfile.ZIP_STORED, "stored"), (zipfile.ZIP_DEFLATED, "deflated"),
                          (zipfile.ZIP_BZIP2, "bzip2"), (zipfile.ZIP_LZMA, "lzma")):
        path = os.path.join(work, "python-%s.zip" % label)
        python_archive(path, src, method)
        made.append((path, False, 0, set(), False))
    if shutil.which("jar"):
        make("jar.jar", lambda p: ["jar", "cfM", p, "top"], exact=None, dos=True)
    return made


def npm_writers(work, src):
    """The rows of npm's ZIP libraries: npm ci installs the locked versions into NPM_DIR (once
    per lock file), writers.mjs zips the source with each. Exits SKIPPED when npm cannot install
    them (no npm, no registry), saying why."""
    os.makedirs(NPM_DIR, exist_ok=True)
    lock = open(os.path.join(NPM_DIR, ".lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    wanted = b"".join(open(os.path.join(NPM_SOURCE, n), "rb").read() for n in ("package.json", "package-lock.json"))
    stamp = os.path.join(NPM_DIR, ".installed")
    if not os.path.exists(stamp) or open(stamp, "rb").read() != hashlib.sha256(wanted).hexdigest().encode():
        for n in ("package.json", "package-lock.json"):
            shutil.copy(os.path.join(NPM_SOURCE, n), NPM_DIR)
        try:
            p = subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--prefix", NPM_DIR], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=240)
            why = "exit %d: %s" % (p.returncode, p.stdout.decode(errors="replace")[:600]) if p.returncode else None
        except (FileNotFoundError, subprocess.TimeoutExpired) as e:
            why = str(e)
        if why:
            print("SKIP: the npm writers could not be installed (npm ci into %s): %s" % (NPM_DIR, why))
            sys.exit(SKIPPED)
        open(stamp, "w").write(hashlib.sha256(wanted).hexdigest())
    script = os.path.join(NPM_DIR, "writers.mjs")  # beside node_modules, where its imports resolve
    shutil.copy(os.path.join(NPM_SOURCE, "writers.mjs"), script)
    lock.close()
    out = os.path.join(work, "npm")
    os.makedirs(out)
    made = json.loads(run(["node", script, src, out]).stdout)
    return [(m["archive"], {"exact": True, "local": False, "utc": "utc"}[m["times"]], 0, set(m["without"]), m["dos"])
            for m in made]


def expected_tree(src_tree, exact, without, dos):
    want = {}
    for rel, (kind, mode, mtime, data) in src_tree.items():
        if rel in without:
            continue
        if dos:
            # Made on DOS (jar; jszip by default): no modes (0644 and 0755 less the umask, as
            # unzip and 7z give), no links (the writer stores what a link leads to); "\\"
            # separates folders there (unzip, 7z and Python keep it as a character; the name's
            # own system says otherwise).
            if kind == "l":
                kind, data = "f", src_tree["top/sub/a.txt"][3]
            if "\\" in rel:
                want["top/back"] = ("d", 0o755, None, None)
                rel = rel.replace("\\", "/")
            mode = 0o755 if kind == "d" else 0o644
        if exact == "utc":
            mtime = utc_dos_time(mtime) if mtime is not None else None
        elif exact is not None and not exact:
            mtime = dos_time(mtime) if mtime is not None else None
        want[rel] = (kind, mode, mtime if exact is not None else None, data)
    return want


def compare_tree(label, got, want):
    problems = []
    for rel in sorted(set(got) | set(want)):
        if rel not in got:
            problems.append("%s missing" % rel)
            continue
        if rel not in want:
            problems.append("%s not expected" % rel)
            continue
        g, w = got[rel], want[rel]
        for what, a, b in zip(("kind", "mode", "time", "data"), g, w):
            if b is not None and a != b:
                problems.append("%s: %s %r, expected %r" % (rel, what, a, b))
    if problems:
        failures.append("%s: extracted tree: %s" % (label, "; ".join(problems[:8])))


def right_name(info, raw):
    """The name as the peer that reads it right gives it: zipfile where the UTF-8 flag is set
    or the bytes are no UTF-8 (code page 437); unzip and 7z for UTF-8 without the flag, which
    zipfile reads as code page 437 (Info-ZIP's zip writes such names)."""
    if info.flag_bits & 0x800:
        return info.filename
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return info.filename


def check(path, want, skipped=0, names=None):
    label = os.path.basename(path)
    out = path + ".out"
    test = run([CLI, "test", path], ok=None)
    extract = run([CLI, "extract", path, "-d", out, "-o"], ok=None)
    verdict_ok = test.returncode == 0
    if skipped == 0 and not verdict_ok:
        failures.append("%s: test: exit %d: %s" % (label, test.returncode, test.stdout.decode(errors="replace")[-400:]))
    if skipped != 0 and verdict_ok:
        failures.append("%s: test passed entries it cannot read" % label)
    if (extract.returncode == 0) != verdict_ok:
        failures.append("%s: test exit %d but extract exit %d: %s" % (label, test.returncode, extract.returncode,
                                                                        extract.stderr.decode(errors="replace")[-400:]))
    doc = json.loads(run([CLI, "list", "--json", path]).stdout)
    peers = {i.filename: i for i in zipfile.ZipFile(path).infolist()}
    got_tree = tree(out) if os.path.isdir(out) else {}
    if skipped == 0:
        compare_tree(label, got_tree, want)
    for e in doc["entries"]:
        name = e["name"]
        raw = bytes.fromhex(e["name_bytes"]) if "name_bytes" in e else name.encode()
        py = [i for i in peers.values() if i.orig_filename.encode("cp437" if not i.flag_bits & 0x800 else "utf-8",
                                                                    "surrogateescape") == raw or i.filename == name]
        if names is not None and name.rstrip("/") not in names:
            failures.append("%s: list names %r, which the right peer does not" % (label, name))
        if py:
            i = py[0]
            if (e["size"], int(e["crc"], 16)) != (i.file_size, i.CRC):
                failures.append("%s: %s: size/crc %s/%s, zipfile %s/%08X" % (label, name, e["size"], e["crc"],
                                                                             i.file_size, i.CRC))
            if names is None and name != right_name(i, raw):
                failures.append("%s: name %r, the right peer %r" % (label, name, right_name(i, raw)))
        else:
            failures.append("%s: %r is no entry zipfile sees" % (label, name))
        on_disk = got_tree.get(name.rstrip("/"))
        if on_disk and on_disk[0] in "fd" and on_disk[2] != e["unix_time"] and not e["directory"]:
            failures.append("%s: %s: list says %s, the file got %s" % (label, name, e["unix_time"], on_disk[2]))
    # cat by the shown name gives the bytes that extract wrote.
    for rel, (kind, _, _, data) in sorted(got_tree.items()):
        if kind == "f":
            catted = run([CLI, "cat", path, rel], ok=None)
            if catted.returncode != 0 or hashlib.sha256(catted.stdout).hexdigest() != data:
                failures.append("%s: cat %s: exit %d" % (label, rel, catted.returncode))
            break
    print("%-22s test %d  extract %d  entries %d" % (label, test.returncode, extract.returncode, len(doc["entries"])))


def main():
    os.umask(0o022)
    if os.path.exists(WORK):
        shutil.rmtree(WORK)
    src = os.path.join(WORK, "src")
    os.makedirs(src)
    make_source(src)
    src_tree = tree(src)
    for path, exact, skipped, without, dos in (npm_writers if NPM_DIR else writers)(WORK, src):
        try:
            check(path, expected_tree(src_tree, exact, without, dos), skipped)
        except Exception as e:  # a peer or the tool failed outright: one failed row
            failures.append("%s: %s" % (os.path.basename(path), e))
    if not NPM_DIR:
        crafted = os.path.join(WORK, "crafted.zip")
        truth = crafted_archive(crafted)
        want = {n: (k, m, t, hashlib.sha256(d).hexdigest()) for n, (k, m, t, d) in truth.items()}
        check(crafted, want, names=set(truth))
    for f in failures:
        print("FAIL", f)
    sys.exit(1 if failures else 0)


main()
