#!/usr/bin/env python3
"""Starts the real torva program on a private Xvfb display with an archive argument, waits
for its window ("Torva Demo   " and the archive's path), takes a screenshot of the screen
with xwd, converts it to PNG (kept as a test artifact) and checks that the window shows.

usage: xvfb_screenshot.py TORVA_BINARY SCREENSHOT.png
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib


def xwd_to_rgb(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, _version, fmt, _depth, width, height = fields[:6]
    byte_order, bpp, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if fmt != 2 or bpp not in (24, 32):
        raise SystemExit("unexpected xwd format %d, %d bits per pixel" % (fmt, bpp))
    offset = header_size + 12 * ncolors
    step = bpp // 8
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        row = bytearray(width * 3)
        for x in range(width):
            p = line[x * step: x * step + step]
            if byte_order == 0:  # LSB first: blue, green, red
                b, g, r = p[0], p[1], p[2]
            else:
                r, g, b = p[step - 3], p[step - 2], p[step - 1]
            row[3 * x: 3 * x + 3] = bytes((r, g, b))
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def capture(env, window=None):
    """The xwd image of window (the whole screen when None); empty when it cannot be read."""
    where = ["-id", window] if window else ["-root"]
    return subprocess.run(["xwd", *where, "-silent"], env=env, capture_output=True).stdout


def settled(env, window=None, timeout=30.0):
    """Waits until window (the screen when None) looks the same in two images in a row, as it
    does once painting is done (a blinking text cursor only delays this); returns the image."""
    end = time.time() + timeout
    last = None
    while time.time() < end:
        now = capture(env, window)
        if now and now == last:
            return now
        last = now
        time.sleep(0.1)
    raise SystemExit("%s did not stop changing within %.0f s" % (window or "the screen", timeout))


def changed(env, before, window=None, timeout=30.0):
    """Waits until window (the screen when None) differs from the image before, then until it
    has settled; returns the image."""
    end = time.time() + timeout
    while time.time() < end:
        now = capture(env, window)
        if now and now != before:
            return settled(env, window, max(end - time.time(), 5.0))
        time.sleep(0.1)
    raise SystemExit("%s did not change within %.0f s" % (window or "the screen", timeout))


def start_xvfb(work, screen="1024x768x24"):
    """Starts Xvfb on a free display; returns it and the environment that runs torva there."""
    # Xvfb picks a free display itself and writes its number to the pipe. -noreset: an X
    # server resets when its last client leaves (an xdotool call, a torva that ended), and a
    # program that connects during the reset is refused.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
                             "-noreset"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise SystemExit("Xvfb did not start")
    # English, whatever the machine's locale: the tests look for the windows by their titles.
    env = dict(os.environ, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(work, "config"),
               TMPDIR=work, LANGUAGE="en")
    env.pop("WAYLAND_DISPLAY", None)
    return xvfb, env


def stop_session(program, xvfb, work):
    """Ends the program (if it still runs) and Xvfb, and removes the work folder."""
    if program and program.poll() is None:
        program.terminate()
        try:
            program.wait(5)
        except subprocess.TimeoutExpired:
            program.kill()
    xvfb.terminate()
    xvfb.wait(5)
    shutil.rmtree(work, ignore_errors=True)


def main():
    torva, out = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="torva-xvfb-")
    xvfb, env = start_xvfb(work)
    archive = os.path.join(work, "shown.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", "Torva under Xvfb\n" * 50)
        z.writestr("docs/guide.txt", "guide\n")
        z.writestr("docs/old/notes.txt", "notes\n")
        z.writestr("src/main.c", "int main(void) { return 0; }\n")
    program = None
    try:
        program = subprocess.Popen([torva, archive], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        title = "Torva Demo   " + archive
        found = False
        for _ in range(300):
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
            if '"%s"' % title in tree:
                found = True
                break
            if program.poll() is not None:
                raise SystemExit("torva ended early: %s" % program.stdout.read().decode(errors="replace"))
            time.sleep(0.1)
        if not found:
            raise SystemExit("no window titled %r appeared" % title)
        shot = settled(env)  # the first paint done
        width, height, rows = xwd_to_rgb(shot)
        write_png(out, width, height, rows)
        colours = set()
        for r in rows[::4]:
            for x in range(0, width * 3, 12):
                colours.add(r[x:x + 3])
        print("screenshot %s: %dx%d, %d colours sampled" % (out, width, height, len(colours)))
        # An empty X screen is one colour; the window with its toolbar, tree and list has many.
        if len(colours) < 20:
            raise SystemExit("the screen shows almost nothing (%d colours)" % len(colours))
    finally:
        stop_session(program, xvfb, work)


if __name__ == "__main__":
    main()
