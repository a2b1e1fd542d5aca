#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Every seed is built here: archives with Python's zipfile and Info-ZIP's zip, and byte
builders for the records those tools never write (data descriptors, encrypted flags, odd
methods, prefixes, comments). Nothing is downloaded. Run it again after changing a seed;
the files are small and committed.
"""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def dos_time(y=2004, mo=5, d=17, h=13, mi=45, s=30):
    return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s // 2)


def raw_deflate(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def build(entries, comment=b"", prefix=b"", descriptor=False, signed_descriptor=False):
    """entries: (name, data, method, flags, external attributes)."""
    out = bytearray(prefix)
    central = bytearray()
    for name, data, method, flags, ext in entries:
        packed = raw_deflate(data) if method == 8 else data
        crc = zlib.crc32(data) & 0xFFFFFFFF
        if descriptor:
            flags |= 8
        offset = len(out)
        lcrc, lp, lu = (0, 0, 0) if descriptor else (crc, len(packed), len(data))
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 20, flags, method, dos_time(), lcrc, lp, lu, len(name), 0)
        out += name + packed
        if descriptor:
            if signed_descriptor:
                out += struct.pack("<I", 0x08074B50)
            out += struct.pack("<III", crc, len(packed), len(data))
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, 20, flags, method, dos_time(), crc,
                               len(packed), len(data), len(name), 0, 0, 0, 0, ext, offset)
        central += name
    cd_offset = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), cd_offset,
                       len(comment))
    out += comment
    return bytes(out)


class NoSeek(io.RawIOBase):
    """A write-only stream without seek: zipfile then writes data descriptors."""

    def __init__(self):
        self.buf = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buf += b
        return len(b)


def pyzip(files, compression=zipfile.ZIP_DEFLATED, level=None, comment=b"", stream=False):
    target = NoSeek() if stream else io.BytesIO()
    with zipfile.ZipFile(target, "w", compression=compression, compresslevel=level) as z:
        for name, data in files:
            if name.endswith("/"):
                z.writestr(zipfile.ZipInfo(name, (2004, 5, 17, 13, 45, 30)), b"")
            else:
                z.writestr(zipfile.ZipInfo(name, (2004, 5, 17, 13, 45, 30)), data, compress_type=compression)
        z.comment = comment
    return bytes(target.buf) if stream else target.getvalue()


def infozip():
    if not shutil.which("zip"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "in", "docs", "old"))
        with open(os.path.join(tmp, "in", "docs", "a.txt"), "wb") as f:
            f.write(b"hello hello hello\n" * 4)
        with open(os.path.join(tmp, "in", "docs", "old", "b.bin"), "wb") as f:
            f.write(bytes(range(64)))
        subprocess.run(["zip", "-q", "-r", "-X", os.path.join(tmp, "out.zip"), "docs"], cwd=os.path.join(tmp, "in"),
                       check=True)
        with open(os.path.join(tmp, "out.zip"), "rb") as f:
            return f.read()


def unix_links():
    """Unix-made entries: modes, links inside and out, a link and an entry through it."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, mode in (("bin/", b"", 0o40755), ("bin/run.sh", b"echo\n", 0o104777),
                                 ("bin/ok", b"run.sh", 0o120777), ("out", b"../../etc", 0o120777),
                                 ("abs", b"/etc/passwd", 0o120777), ("d", b"bin", 0o120777),
                                 ("d/x.txt", b"through", 0o100644), ("chain", b"d/ok", 0o120777)):
            info = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
            info.create_system = 3
            info.external_attr = mode << 16
            info.extra = b"UT\x05\x00\x01" + (1614834367).to_bytes(4, "little")
            z.writestr(info, data)
    return buf.getvalue()


def pyzip64_everything(files):
    """Every record in Zip64 form: zipfile's limits lowered to nothing while it writes."""
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 0, 0
    try:
        return pyzip(files)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved


def pyzip64_forced_stream(files):
    """Entries written through a stream with force_zip64: 8-byte sizes in their descriptors."""
    target = NoSeek()
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            with z.open(zipfile.ZipInfo(name, (2004, 5, 17, 13, 45, 30)), "w", force_zip64=True) as f:
                f.write(data)
    return bytes(target.buf)


def zip64_java_style(name, data):
    """As Java and Go write a big entry: sizes all ones with the 0x0001 field in the central
    record, a descriptor with 8-byte sizes, no Zip64 end records."""
    packed = raw_deflate(data)
    crc = zlib.crc32(data) & 0xFFFFFFFF
    out = bytearray(struct.pack("<IHHHIIIIHH", 0x04034B50, 45, 8, 8, dos_time(), 0, 0, 0, len(name), 0))
    out += name + packed + struct.pack("<IIQQ", 0x08074B50, crc, len(packed), len(data))
    extra = struct.pack("<HHQQ", 1, 16, len(data), len(packed))
    cd_offset = len(out)
    out += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 45, 45, 8, 8, dos_time(), crc, 0xFFFFFFFF, 0xFFFFFFFF,
                       len(name), len(extra), 0, 0, 0, 0x20, 0) + name + extra
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(out) - cd_offset, cd_offset, 0)
    return bytes(out)


def infozip_fz():
    if not shutil.which("zip"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "f.txt"), "wb") as f:
            f.write(b"forced zip64\n" * 5)
        subprocess.run(["zip", "-q", "-X", "-fz", os.path.join(tmp, "out.zip"), "f.txt"], cwd=tmp, check=True)
        with open(os.path.join(tmp, "out.zip"), "rb") as f:
            return f.read()


def archives():
    text = b"The quick brown fox jumps over the lazy dog.\n" * 3
    seeds = {
        "empty": b"PK\x05\x06" + b"\0" * 18,
        "stored": pyzip([("a.txt", b"hello")], zipfile.ZIP_STORED),
        "deflated": pyzip([("docs/readme.txt", text)]),
        "deflated_max": pyzip([("m.txt", text)], level=9),
        "deflated_fast": pyzip([("f.txt", text)], level=1),
        "folders": pyzip([("docs/", b""), ("docs/old/", b""), ("docs/old/x.txt", b"x" * 40), ("b.txt", b"b")]),
        "comment": pyzip([("c.txt", b"c")], comment=b"first line\r\nsecond\nthird\rend"),
        "descriptor_zipfile": pyzip([("s.txt", text), ("t.txt", b"")], stream=True),
        "descriptor": build([(b"d.txt", text, 8, 0, 0x20)], descriptor=True),
        "descriptor_signed": build([(b"e.txt", text, 8, 2, 0x20)], descriptor=True, signed_descriptor=True),
        "encrypted_flag": build([(b"secret.txt", b"abc", 0, 1, 0x20)]),
        "method12": build([(b"z.bz2", b"BZh9", 12, 0, 0x20)]),
        "prefix": build([(b"p.txt", text, 8, 0, 0x20)], prefix=b"#!/bin/sh\nexit 0\n" * 4),
        "names": build([(b"../evil.txt", b"e", 0, 0, 0x20), (b"/abs.txt", b"a", 0, 0, 0x20),
                        (b"C:\\win\\x.txt", b"w", 0, 0, 0x20), (b"a//b.txt", b"b", 0, 0, 0x20)]),
        "signature_in_comment": build([(b"q.txt", b"q", 0, 0, 0x20)], comment=b"xx PK\x05\x06" + b"\0" * 30),
    }
    seeds["unix_links"] = unix_links()
    seeds["nested"] = pyzip([("inner.zip", seeds["deflated"]), ("x.txt", b"x")], zipfile.ZIP_STORED)
    seeds["zip64_everything"] = pyzip64_everything([("docs/", b""), ("docs/a.txt", text), ("b.txt", b"b" * 300)])
    seeds["zip64_forced_stream"] = pyzip64_forced_stream([("s.txt", text), ("t.txt", b"")])
    seeds["zip64_java_style"] = zip64_java_style(b"big.bin", bytes(5000))
    seeds["zip64_shifted"] = b"#!/bin/sh\nexit 0\n" * 4 + seeds["zip64_everything"]
    seeds["shifted"] = b"MZ stub" * 10 + seeds["deflated"]
    fz = infozip_fz()
    if fz is not None:
        seeds["zip64_infozip_fz"] = fz
    z = infozip()
    if z is not None:
        seeds["infozip"] = z
    return seeds


def wildcard_seeds():
    pairs = [("*.txt", "a.txt"), ("*.TXT", "B.TxT"), ("a?c", "abc"), ("*?", ""), ("[!a-c]*", "dog"),
             ("[c-a]", "C"), ("*.*", "readme"), ("[a", "a"), ("*a*b*c", "xaybzc"), ("d*s\\*.t?t", "docs\\x.txt"),
             ("[a-]", "-"), ("*" * 31, "x"), ("\u00e9*", "\u00e9t\u00e9")]
    return {"w%02d" % i: (m + "\n" + n).encode() for i, (m, n) in enumerate(pairs)}


def views_seeds():
    # Two bytes of flags (see fuzz_views.cpp), the folder filter line, the wildcard line, rows.
    rows = ["=a.txt\ta.txt\t17.05.2004\t5\t5\t0%\t\t1234ABCD\t\tA",
            "docs\\=readme.txt\tdocs\\readme.txt\t17.05.2004\t100\t60\t40%\tnote\tDEADBEEF\t*\tA",
            "docs\\old\\=b.bin\tdocs\\old\\b.bin\t\t64\t64\t0%\t\t0\t\t",
            "Docs\\new\\x\\=\t\t\t\t\t\t\t\t\t",
            "other\\=tab\tin\tcomment\t1\t2\t3\t4\t5\t6\t7\t8",
            "no equals sign", "="]
    return {
        "all": b"\x07\xff" + ("docs\\\n*.txt\n" + "\n".join(rows)).encode(),
        "root": b"\x03\x01" + ("\n\n" + "\n".join(rows)).encode(),
        "sorted_by_crc": b"\xe4\xff" + ("\n\n" + "\n".join(rows)).encode(),
        "icons_unfiltered": b"\x0e\x00" + ("docs\\\n\n" + "\n".join(rows)).encode(),
        "badmask": b"\x03\xff" + ("\n[a\n" + "\n".join(rows)).encode(),
        "empty": b"\x00\x00\n\n",
    }


def decoder_seeds():
    """Data of each decoder target: {target: {name: bytes}}."""
    import bz2
    import lzma
    text = b"".join(b"line %d of a text that compresses\n" % i for i in range(3000))
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}]
    props = lzma._encode_filter_properties(filters[0])
    seeds = {
        "fuzz_deflate64": {"deflate": raw_deflate(text)},
        "fuzz_bzip2": {"bzip2": bz2.compress(text)},
        "fuzz_lzma": {"lzma": b"\x09\x14\x05\x00" + props + lzma.compress(text, lzma.FORMAT_RAW, filters=filters)},
        "fuzz_xz": {"xz": lzma.compress(text)},
    }
    zstd = shutil.which("zstd")
    if zstd:
        out = subprocess.run([zstd, "-q", "-c"], input=text, stdout=subprocess.PIPE, check=True).stdout
        seeds["fuzz_zstd"] = {"zstd": out}
    return seeds


def decrypt_seeds():
    """A choice byte, the password length and password, then an entry's stored bytes, taken
    from archives that Info-ZIP and 7-Zip encrypt (see fuzz_decrypt.cpp for the choices)."""
    seeds = {}
    password = b"pw"
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "f"), "wb") as f:
            f.write(b"fuzzing the decryption " * 20)
        cases = {"zipcrypto_deflate": (["7z", "a", "-tzip", "-bd", "-bso0", "-ppw", "-mem=ZipCrypto"], 0x02)}
        for bits, strength in ((0x00, "AES128"), (0x08, "AES192"), (0x10, "AES256")):
            cases["aes_" + strength.lower()] = (["7z", "a", "-tzip", "-bd", "-bso0", "-ppw", "-mem=" + strength], 0x83 | bits)
        for name, (command, choice) in cases.items():
            out = os.path.join(tmp, name + ".zip")
            if not shutil.which(command[0]):
                continue
            subprocess.run(command + [out, "f"], cwd=tmp, check=True)
            z = zipfile.ZipFile(out)
            info = z.infolist()[0]
            data = open(out, "rb").read()
            nlen, xlen = struct.unpack_from("<HH", data, info.header_offset + 26)
            start = info.header_offset + 30 + nlen + xlen
            seeds[name] = bytes([choice, len(password)]) + password + data[start:start + info.compress_size]
    return seeds


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    zips = archives()
    for target in ("fuzz_open", "fuzz_extract", "fuzz_rewrite"):
        write(target, zips)
    write("fuzz_wildcard", wildcard_seeds())
    write("fuzz_views", views_seeds())
    for target, seeds in decoder_seeds().items():
        write(target, seeds)
    write("fuzz_decrypt", decrypt_seeds())
    print("seeds written to", CORPUS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
