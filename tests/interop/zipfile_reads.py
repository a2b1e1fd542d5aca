"""What Python's zipfile reads from each archive named on standard input (one path a line).

Prints one line per entry it reads: archive number, entry number, name (hex), then "ok" and
the SHA-256 of the bytes, or "bad" when zipfile reads the data and its CRC-32 does not match.
Entries zipfile does not read (encryption, damaged headers or data) are left out, as are
archives it does not open. So are entries outside what the ZIP engine reads (methods other
than stored and deflate) and entries that zipfile reads only by passing over their stated
sizes: data that reaches past the end of the archive, or that inflates to another length.
"""
import hashlib
import sys
import zipfile
import zlib

for number, path in enumerate(sys.stdin.read().splitlines()):
    try:
        archive = zipfile.ZipFile(path)
        infos = archive.infolist()
        with open(path, "rb") as f:
            raw = f.read()
    except Exception:
        continue
    for index, info in enumerate(infos):
        if info.flag_bits & 1 or info.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            continue
        header = raw[info.header_offset:info.header_offset + 30]
        if len(header) < 30:
            continue
        start = info.header_offset + 30 + int.from_bytes(header[26:28], "little") + int.from_bytes(header[28:30], "little")
        if start + info.compress_size > len(raw):
            continue
        name = info.orig_filename.encode("cp437" if not info.flag_bits & 0x800 else "utf-8", "surrogateescape")
        try:
            data = archive.read(info)
            if len(data) != info.file_size:
                continue
            verdict = "ok " + (data.hex() or "-")
        except zipfile.BadZipFile as error:
            if not str(error).startswith("Bad CRC-32"):
                continue
            verdict = "bad -"
        except (Exception, zlib.error):
            continue
        print(number, index, name.hex() or "-", verdict)
