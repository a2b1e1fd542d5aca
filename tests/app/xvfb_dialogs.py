#!/usr/bin/env python3
"""The real torva program under Xvfb, driven by xdotool: the find window, the archive comment
dialog, the file dialogs of Open, New, Add, Save as and Extract All, the test window and the
warning about a file that is no archive are opened with their shortcuts or menus as a user
would, photographed and closed again; File > Quit ends the program. The PNG files stay in the
output folder as build artefacts; each window must show something.

usage: xvfb_dialogs.py TORVA_BINARY OUTPUT_FOLDER
Exit code 77 (skipped) when xdotool is not installed.
"""
import os
import re
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_screenshot import stop_session  # noqa: E402
from xvfb_edit_session import begin  # noqa: E402

# (file name, keys that open the window in the main window, its title as a pattern, key that closes it)
WINDOWS = [
    ("find", ["F3"], "Find File", "Escape"),
    ("comment", ["alt+t", "Down", "Return"], "Archive Comment", "Escape"),
    ("open", ["ctrl+o"], "Open Zip Archive", "Escape"),
    ("new", ["ctrl+n"], "New Zip Archive", "Escape"),
    ("add", ["ctrl+f"], "Add Files to Zip", "Escape"),
    ("save-as", ["ctrl+s"], "Save Zip Archive as", "Escape"),
    ("extract-all", ["ctrl+alt+a"], "Select Folder to extract files", "Escape"),
    ("test", ["ctrl+t"], "Testing \\.\\.\\.|Test finished - .*", "Return"),
]


def photograph(s, window, path, least_colours=20):
    colours = s.screenshot(window, path)
    if len(colours) < least_colours:
        raise SystemExit("%s shows almost nothing (%d colours)" % (path, len(colours)))


def main():
    torva, out = sys.argv[1], sys.argv[2]
    started = begin(out, "torva-xvfb-dialogs-")
    if not started:
        return 77
    work, xvfb, s = started
    # The exit code after Quit is checked; under the leak checker the desktop libraries'
    # own allocations at exit (D-Bus) would set it. Leaks are the other tests' concern.
    s.env["ASAN_OPTIONS"] = ":".join(filter(None, [s.env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    env = s.env
    archive = os.path.join(work, "dialogs.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(6):
            z.writestr("file%03d.txt" % i, "line\n" * (40 * i))
        z.writestr("docs/guide.txt", "guide\n")
        z.comment = b"Made for the dialog screenshots\nSecond line of the comment"
    broken = os.path.join(work, "not-an-archive.zip")
    with open(broken, "wb") as f:
        f.write(b"This is a text file, no ZIP archive.\n" * 20)
    program = None
    try:
        program = subprocess.Popen([torva, archive], cwd=work, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        # A program starting on a loaded machine may take long for its first window.
        main_window = s.window("^Torva Demo   " + re.escape(archive) + "$", timeout=45.0, program=program)
        s.settled(main_window)
        for name, keys, title, close in WINDOWS:
            pattern = "^(" + title + ")$"
            s.keys_through_menus(main_window, *keys)  # the other keys to the menu the first opened
            window = s.window(pattern)
            s.settled(window)
            photograph(s, window, os.path.join(out, "xvfb-dialog-%s.png" % name))
            s.keys(window, close)
            s.gone(pattern)
            s.settled(main_window)
        s.keys(main_window, "ctrl+q")
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            raise SystemExit("File > Quit (Ctrl+Q) did not end the program")
        if program.returncode != 0:
            raise SystemExit("torva ended with %d: %s" % (program.returncode, program.stdout.read().decode(errors="replace")))

        # A file that is no archive: the warning names it and says why.
        program = subprocess.Popen([torva, broken], cwd=work, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        warning = s.window("^Warning$", timeout=45.0, program=program)
        s.settled(warning)
        photograph(s, warning, os.path.join(out, "xvfb-dialog-not-an-archive.png"), least_colours=5)
        s.keys(warning, "Return")
        s.gone("^Warning$")
        main_window = s.window("^Torva Demo   " + re.escape(broken) + "$")
        s.settled(main_window)
        photograph(s, main_window, os.path.join(out, "xvfb-dialog-not-an-archive-main.png"))
        print("dialogs photographed: %s, not-an-archive" % ", ".join(w[0] for w in WINDOWS))
        return 0
    finally:
        stop_session(program, xvfb, work)


if __name__ == "__main__":
    sys.exit(main())
