#!/usr/bin/env python3
"""Builds the small archives the torva-cli tests run against.

    fixtures.py NAME OUTPUT     writes the fixture NAME to the file OUTPUT

Every fixture is deterministic (fixed dates, fixed data), so expected outputs can be
written down. Fixtures that zipfile cannot make directly (damaged data, odd flags,
names that are not UTF-8) are made by patching the bytes zipfile wrote.
"""
import io
import struct
import sys
import zipfile

DATE = (2021, 3, 4, 5, 6, 8)


def entry(z, name, data, method=zipfile.ZIP_DEFLATED, date=DATE, attr=None, comment=b"", system=None):
    info = zipfile.ZipInfo(name, date_time=date)
    info.compress_type = method
    if system is not None:
        info.create_system = system
    info.comment = comment
    if attr is not None:
        info.external_attr = attr
    z.writestr(info, data)


def build(fill, comment=b""):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        fill(z)
        z.comment = comment
    return bytearray(buf.getvalue())


def headers(data, name):
    """Offsets of the local and the central header of the entry with this stored name."""
    name = name.encode() if isinstance(name, str) else name
    found = []
    for sig, name_at in ((b"PK\x03\x04", 30), (b"PK\x01\x02", 46)):
        pos = data.find(sig)
        while pos >= 0:
            if data[pos + name_at:pos + name_at + len(name)] == name:
                found.append(pos)
                break
            pos = data.find(sig, pos + 1)
    assert len(found) == 2, name
    return found


def patch_field(data, name, local_at, central_at, fmt, value):
    local, central = headers(data, name)
    struct.pack_into(fmt, data, local + local_at, value)
    struct.pack_into(fmt, data, central + central_at, value)


def basic():
    def fill(z):
        entry(z, "docs/", b"", zipfile.ZIP_STORED, attr=0x10)
        entry(z, "docs/a.txt", b"hello world\n" * 100)
        entry(z, "b.txt", b"short", zipfile.ZIP_STORED, comment=b"entry note")
    return build(fill, b"first line\r\nsecond line")


def damaged():
    def fill(z):
        for name in ("one.txt", "two.txt", "three.txt"):
            entry(z, name, (name * 50).encode(), zipfile.ZIP_STORED)
    data = build(fill)
    local, _ = headers(data, "two.txt")
    data[local + 30 + len("two.txt") + 5] ^= 0xFF  # one byte of two.txt's data
    return data


def oddnames():
    def fill(z):
        entry(z, "cafX.txt", b"latin-1 name")
        entry(z, "\u00fc.txt", b"utf-8 name")
        entry(z, 'say "hi"\t.txt', b"quote and tab")
    data = build(fill)
    for pos in headers(data, "cafX.txt"):
        name_at = pos + (30 if data[pos + 2] == 3 else 46)
        data[name_at + 3] = 0xE9  # "caf\xe9.txt": the byte of e-acute in Latin-1, no valid UTF-8
    return data


def slip():
    def fill(z):
        for name in ("../evil.txt", "/abs/path.txt", "a/../../x.txt", "a\\..\\..\\dos.txt",
                     "ok/good.txt", "a/../fine.txt", "link/through.txt"):
            # Made on DOS, where "\\" separates folders (on Unix it is a character of the name).
            entry(z, name, ("data of " + name).encode(), system=0 if "\\" in name else None)
    return build(fill)


def refused():
    def fill(z):
        entry(z, "plain.txt", b"plain data", zipfile.ZIP_STORED)
        entry(z, "secret.txt", b"secret data", zipfile.ZIP_STORED)
        entry(z, "ppmd.txt", b"pretend PPMd", zipfile.ZIP_STORED)
    data = build(fill)
    patch_field(data, "secret.txt", 6, 8, "<H", 1)   # flag bit 0: encrypted
    patch_field(data, "ppmd.txt", 8, 10, "<H", 98)   # method 98: PPMd
    return data


def baddate():
    def fill(z):
        entry(z, "nodate.txt", b"x", zipfile.ZIP_STORED)
    data = build(fill)
    patch_field(data, "nodate.txt", 10, 12, "<I", 0)  # DOS date-time 0: month 0
    return data


def empty():
    return build(lambda z: None)


def notzip():
    return bytearray(b"This is plain text, not a ZIP archive.\n" * 4)


FIXTURES = {f.__name__: f for f in (basic, damaged, oddnames, slip, refused, baddate, empty, notzip)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in FIXTURES:
        sys.exit("usage: fixtures.py {%s} OUTPUT" % ",".join(FIXTURES))
    with open(sys.argv[2], "wb") as out:
        out.write(FIXTURES[sys.argv[1]]())
