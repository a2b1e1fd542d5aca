#!/usr/bin/env python3
"""A session with the real torva program on a private Xvfb display, driven by xdotool the way
a person would: open an archive given on the command line, add a file through the add dialog
(Ctrl+F), find it from the find bar, run the integrity test (Ctrl+T) and close its window.
Screenshots of the main window and of the test window are kept as PNG files; the archive is
checked with Python's zipfile afterwards.

usage: xvfb_edit_session.py TORVA_BINARY OUTPUT_FOLDER
Exit code 77 (skipped) when xdotool is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_screenshot import capture, changed, settled, start_xvfb, stop_session, write_png, xwd_to_rgb  # noqa: E402


class Session:
    def __init__(self, env):
        self.env = env

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout.split()

    def window(self, name, timeout=15.0, program=None):
        """The id of the visible window whose title matches the regular expression name; with
        program, an end of that program before the window shows is told with its output."""
        end = time.time() + timeout
        while time.time() < end:
            found = self.xdotool("search", "--onlyvisible", "--name", name)
            if found:
                return found[0]
            if program is not None and program.poll() is not None:
                raise SystemExit("the program ended (%d) before the window %r showed: %s"
                                 % (program.returncode, name, program.stdout.read().decode(errors="replace")))
            time.sleep(0.1)
        raise SystemExit("no window %r appeared" % name)

    def gone(self, name, timeout=15.0):
        end = time.time() + timeout
        while time.time() < end:
            if not self.xdotool("search", "--onlyvisible", "--name", name):
                return
            time.sleep(0.1)
        raise SystemExit("the window %r did not close" % name)

    def settled(self, window=None, timeout=30.0):
        """Waits until window (the screen when None) is painted and still."""
        return settled(self.env, window, timeout)

    def keys_through_menus(self, window, first, *then):
        """Presses first in window and, once the screen shows what it opened (a menu, a new
        selection), the keys of then."""
        before = capture(self.env)
        self.keys(window, first)
        if then:
            changed(self.env, before)
            for key in then:
                self.xdotool("key", "--clearmodifiers", key)

    def keys(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window)
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)

    def type(self, window, text):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("type", "--delay", "20", text)

    def screenshot(self, window, path):
        shot = subprocess.run(["xwd", "-id", window, "-silent"], env=self.env, capture_output=True, check=True).stdout
        width, height, rows = xwd_to_rgb(shot)
        write_png(path, width, height, rows)
        colours = set()
        for r in rows[::3]:
            for x in range(0, width * 3, 9):
                colours.add(bytes(r[x:x + 3]))
        print("screenshot %s: %dx%d, %d colours sampled" % (path, width, height, len(colours)))
        return colours


def begin(out, prefix, screen="1024x768x24"):
    """A work folder, a display and a session on it; None when xdotool is not installed."""
    if not shutil.which("xdotool"):
        print("xdotool is not installed: skipped")
        return None
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix=prefix)
    xvfb, env = start_xvfb(work, screen)
    return work, xvfb, Session(env)


def main():
    torva, out = sys.argv[1], sys.argv[2]
    started = begin(out, "torva-xvfb-edit-")
    if not started:
        return 77
    work, xvfb, s = started
    env = s.env

    archive = os.path.join(work, "session.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", "Torva under Xvfb\n" * 50)
        z.writestr("docs/guide.txt", "guide\n" * 20)
        z.writestr("docs/old/notes.txt", "notes\n")
    added = os.path.join(work, "added-by-session.txt")
    with open(added, "w") as f:
        f.write("This file was added through the add dialog.\n" * 30)
    stored = os.path.basename(added)  # into the folder shown (the top) under its own name

    program = None
    try:
        # The add dialog opens in the current folder, where the file to add lies.
        program = subprocess.Popen([torva, archive], cwd=work, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        # The first window of a run can take long on a loaded machine (the suite runs every
        # core): a generous wait, and a clear message should the program have ended instead.
        try:
            main_window = s.window("^Torva Demo   " + archive.replace(".", "\\.") + "$", timeout=45.0)
        except SystemExit:
            if program.poll() is not None:
                raise SystemExit("torva ended before its window showed: %s"
                                 % program.stdout.read().decode(errors="replace"))
            raise
        s.settled(main_window)

        # Add Files (Ctrl+F): type the file's name into the dialog and confirm.
        s.keys(main_window, "ctrl+f")
        dialog = s.window("^Add Files to Zip$")
        s.settled(dialog)
        s.type(dialog, os.path.basename(added))
        s.keys(dialog, "Return")
        s.gone("^Add Files to Zip$")
        # The add runs on a worker thread: wait until the archive holds the entry.
        names = []
        end = time.time() + 15.0
        while time.time() < end:
            try:
                with zipfile.ZipFile(archive) as z:
                    names = z.namelist()
            except (zipfile.BadZipFile, OSError):
                names = []
            if stored in names:
                break
            time.sleep(0.1)
        if stored not in names:
            raise SystemExit("the added file is not in the archive: %r" % names)
        with zipfile.ZipFile(archive) as z:
            if z.testzip() is not None:
                raise SystemExit("the archive is damaged after the add")
            if z.read(stored) != open(added, "rb").read():
                raise SystemExit("the added entry does not hold the file's bytes")
            if z.getinfo(stored).compress_type != zipfile.ZIP_DEFLATED:
                raise SystemExit("the added entry is not deflated")

        # Find it from the find bar (Alt+L focuses the field; Enter runs Find).
        s.keys(main_window, "alt+l")
        s.type(main_window, os.path.basename(added))
        s.keys(main_window, "Return")
        s.settled(main_window)
        colours = s.screenshot(main_window, os.path.join(out, "xvfb-edit-main.png"))
        if len(colours) < 20:
            raise SystemExit("the main window shows almost nothing (%d colours)" % len(colours))

        # The integrity test (Ctrl+T): the window shows every entry and the teal summary.
        s.keys(main_window, "ctrl+t")
        test_window = s.window("^(Testing \\.\\.\\.|Test finished - .*)$")
        def teal(colours):
            return any(abs(c[0] - 0) < 40 and abs(c[1] - 128) < 40 and abs(c[2] - 128) < 40 and c[1] > 90 and c[0] < 60
                       for c in colours)
        # The test runs on a worker thread: look until the summary shows.
        end = time.time() + 15.0
        while True:
            time.sleep(0.5)
            colours = s.screenshot(test_window, os.path.join(out, "xvfb-edit-test.png"))
            if teal(colours) or time.time() > end:
                break
        if not teal(colours):
            raise SystemExit("the test window shows no teal summary")
        s.keys(test_window, "Return")  # the Close button has the focus
        s.gone("^(Testing \\.\\.\\.|Test finished - .*)$")
        if program.poll() is not None:
            raise SystemExit("torva ended during the session: %s" % program.stdout.read().decode(errors="replace"))
        print("session passed: %s added, tested, window closed" % stored)
        return 0
    finally:
        stop_session(program, xvfb, work)


if __name__ == "__main__":
    sys.exit(main())
