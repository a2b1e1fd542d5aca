#!/usr/bin/env python3
"""Editing an entry and putting it back, with the real torva program under Xvfb driven by
xdotool. The program that opens entries is set in the settings file ([Programs] Open=) to a
stand-in editor that saves the copy it is given the way many editors do (a new file renamed
over it). An entry is found (Alt+L, Enter) and opened (Alt+V); the editor's save brings the
question "Update notes.txt in the archive?": Yes puts the saved bytes into the archive. A
second save answered No leaves the archive byte for byte as it was; quitting then asks about
the save not put back, and No ends the program with the archive still unchanged.
Screenshots of both questions are kept in the output folder.

usage: xvfb_put_back.py TORVA_BINARY OUTPUT_FOLDER
Exit code 77 (skipped) when xdotool is not installed.
"""
import os
import struct
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_screenshot import stop_session  # noqa: E402
from xvfb_edit_session import begin  # noqa: E402

EDITOR = r'''#!/usr/bin/env python3
import os, sys
here = os.path.dirname(os.path.abspath(__file__))
path = sys.argv[1]
with open(os.path.join(here, "next-edit.txt"), "rb") as f:
    text = f.read()
with open(path + ".new", "wb") as f:
    f.write(text)
os.replace(path + ".new", path)
with open(os.path.join(here, "edited.log"), "a") as f:
    f.write(path + "\n")
'''


def wait_for(what, done, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        result = done()
        if result:
            return result
        time.sleep(0.1)
    raise SystemExit("timed out waiting for " + what)


def closed_up(archive):
    """True when the records lie end to end from the start up to the directory: the change
    that put an entry back has also taken the replaced record's bytes away."""
    try:
        with zipfile.ZipFile(archive) as z, open(archive, "rb") as f:
            at = 0
            for info in sorted(z.infolist(), key=lambda i: i.header_offset):
                if info.header_offset != at:
                    return False
                f.seek(at + 26)
                name_length, extra_length = struct.unpack("<HH", f.read(4))
                at += 30 + name_length + extra_length + info.compress_size
            return at == z.start_dir
    except (zipfile.BadZipFile, OSError, struct.error):
        return False


def entry(archive, name):
    try:
        with zipfile.ZipFile(archive) as z:
            return z.read(name)
    except (zipfile.BadZipFile, KeyError, OSError):
        return None


def main():
    torva, out = sys.argv[1], sys.argv[2]
    started = begin(out, "torva-xvfb-put-back-")
    if not started:
        return 77
    work, xvfb, s = started
    env = s.env

    archive = os.path.join(work, "edit.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("notes.txt", "the notes as they were\n" * 20)
        z.writestr("docs/guide.txt", "guide\n")
    editor = os.path.join(work, "stand-in-editor.py")
    with open(editor, "w") as f:
        f.write(EDITOR)
    os.chmod(editor, 0o755)
    config = os.path.join(env["XDG_CONFIG_HOME"], "Torva")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "torva.conf"), "w") as f:
        f.write("[Programs]\nOpen=%s\n" % editor)
    log = os.path.join(work, "edited.log")

    def edits():
        return open(log).read().count("\n") if os.path.exists(log) else 0

    def open_notes(main_window, next_text):
        with open(os.path.join(work, "next-edit.txt"), "wb") as f:
            f.write(next_text)
        before = edits()
        # Find it (the list selects it), then View (Alt+V) opens the selected entry.
        s.keys(main_window, "alt+l", "ctrl+a")
        s.type(main_window, "notes.txt")
        s.keys(main_window, "Return", "alt+v")
        wait_for("the stand-in editor's save", lambda: edits() > before)

    program = None
    try:
        program = subprocess.Popen([torva, archive], cwd=work, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        main_window = s.window("^Torva Demo   " + archive.replace(".", "\\.") + "$", timeout=45.0,
                               program=program)

        # A save answered Yes: the archive holds the saved bytes.
        open_notes(main_window, b"saved by the stand-in editor\n")
        question = s.window("^Question$")
        s.screenshot(question, os.path.join(out, "xvfb-put-back-question.png"))
        s.keys(question, "alt+y")
        wait_for("the saved bytes in the archive, the replaced record's bytes taken away",
                 lambda: entry(archive, "notes.txt") == b"saved by the stand-in editor\n" and closed_up(archive))
        with zipfile.ZipFile(archive) as z:
            if z.testzip() is not None or sorted(z.namelist()) != ["docs/guide.txt", "notes.txt"]:
                raise SystemExit("the archive after the put-back: %r" % z.namelist())
        s.gone("^Question$")

        # A save answered No: the archive stays byte for byte.
        kept = open(archive, "rb").read()
        open_notes(main_window, b"a change not wanted in the archive\n")
        question = s.window("^Question$")
        s.keys(question, "alt+n")
        s.gone("^Question$")
        if open(archive, "rb").read() != kept:
            raise SystemExit("the archive changed after No")

        # Quitting asks about the save not put back; No ends the program, the archive as it was.
        s.keys(main_window, "ctrl+q")
        closing = s.window("^Question$")
        s.screenshot(closing, os.path.join(out, "xvfb-put-back-closing.png"))
        s.keys(closing, "alt+n")
        wait_for("the program to end", lambda: program.poll() is not None)
        if open(archive, "rb").read() != kept:
            raise SystemExit("the archive changed when the program ended")
        print("put back passed: Yes updated the entry, No and quitting left the archive as it was")
        return 0
    finally:
        stop_session(program, xvfb, work)


if __name__ == "__main__":
    sys.exit(main())
