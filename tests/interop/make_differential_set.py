"""Writes a set of archives into the folder argv[1] for the differential read test: entries
around the 65536-byte inflate block, signed descriptors, long comments on small archives,
folder attributes on files, and copies with one data byte changed.
"""
import io
import os
import random
import sys
import zipfile

out = sys.argv[1]
rng = random.Random(11)
text = "".join("line %d of the differential set\n" % (i * 31 % 977) for i in range(12000)).encode()
noise = bytes(rng.getrandbits(8) for _ in range(140000))
sizes = [0, 1, 65535, 65536, 65537, 65636, 131072, 131173]
contents = {}
for size in sizes:
    contents["zeros-%d" % size] = bytes(size)
    contents["text-%d" % size] = text[:size]
    contents["random-%d" % size] = noise[:size]


class Pipe(io.RawIOBase):
    """A file without seek: zipfile then writes signed data descriptors."""
    def __init__(self, f):
        self.f = f
    def writable(self):
        return True
    def write(self, b):
        return self.f.write(b)


archives = []
for tag, method, level in [("stored", zipfile.ZIP_STORED, None), ("fast", zipfile.ZIP_DEFLATED, 1),
                           ("best", zipfile.ZIP_DEFLATED, 9)]:
    path = os.path.join(out, tag + ".zip")
    with zipfile.ZipFile(path, "w", method, compresslevel=level) as z:
        for name, data in contents.items():
            z.writestr(name, data)
    archives.append(path)

path = os.path.join(out, "streamed.zip")
with open(path, "wb") as f, zipfile.ZipFile(Pipe(f), "w", zipfile.ZIP_DEFLATED) as z:
    for name in ("zeros-65636", "text-131072", "random-65537"):
        z.writestr(name, contents[name])
archives.append(path)

for length in (257, 300, 1281, 2000):
    path = os.path.join(out, "comment-%d.zip" % length)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.txt", b"alpha")
        z.comment = b"c" * length
    archives.append(path)

path = os.path.join(out, "attributes.zip")
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    info = zipfile.ZipInfo("flagged.bin")
    info.external_attr = 0x10
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, b"data under the folder bit")
    z.writestr("tree/Mon 10:/log.txt", b"colon")
    z.writestr("empty-folder/", b"")
archives.append(path)

# Copies with one byte of an entry's data changed: a CRC-32 mismatch, or damaged deflate data.
for source in ("stored.zip", "best.zip", "streamed.zip"):
    with open(os.path.join(out, source), "rb") as f:
        original = f.read()
    with zipfile.ZipFile(os.path.join(out, source)) as z:
        infos = z.infolist()
    for count, info in enumerate(infos[::5]):
        if info.compress_size == 0:
            continue
        name_len = int.from_bytes(original[info.header_offset + 26:info.header_offset + 28], "little")
        extra_len = int.from_bytes(original[info.header_offset + 28:info.header_offset + 30], "little")
        at = info.header_offset + 30 + name_len + extra_len + info.compress_size // 2
        changed = bytearray(original)
        changed[at] ^= 0x20
        path = os.path.join(out, "%s-changed-%d.zip" % (source[:-4], count))
        with open(path, "wb") as f:
            f.write(changed)

print("\n".join(sorted(os.path.join(out, n) for n in os.listdir(out))))
