#!/usr/bin/env python3
"""The real torva program under Xvfb, driven by xdotool: each view style of the file list is
chosen from the list's context menu (View > Large Icons, Small Icons, List, Report) and the
window is photographed. The PNG files stay in the output
folder as build artefacts; each style must show something and differ from the others.

usage: xvfb_view_styles.py TORVA_BINARY OUTPUT_FOLDER
Exit code 77 (skipped) when xdotool is not installed.
"""
import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_screenshot import capture, changed, stop_session  # noqa: E402
from xvfb_edit_session import begin  # noqa: E402

STYLES = ["large-icons", "small-icons", "list", "report"]


def main():
    torva, out = sys.argv[1], sys.argv[2]
    started = begin(out, "torva-xvfb-styles-")
    if not started:
        return 77
    work, xvfb, s = started
    env = s.env
    archive = os.path.join(work, "styles.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(12):
            z.writestr("file%03d.pdf" % i, "x" * (100 * i))
        z.writestr("a-rather-long-document-name.txt", "long\n")
        z.writestr("docs/guide.txt", "guide\n")
        z.comment = b"Made for the view style screenshots"
    program = None
    try:
        program = subprocess.Popen([torva, archive], cwd=work, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        main_window = s.window("^Torva Demo   " + archive.replace(".", "\\.") + "$", timeout=45.0)
        s.settled(main_window)
        geometry = dict(line.split("=") for line in s.xdotool("getwindowgeometry", "--shell", main_window))
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        shots = {}
        for index, style in enumerate(STYLES):
            # A right click on the list's empty lower part opens its menu; Up reaches its
            # last item, View, whose submenu lists the styles in order.
            s.xdotool("mousemove", "--window", main_window, str(width * 3 // 4), str(height - 60))
            before = capture(s.env)
            s.xdotool("click", "3")
            before = changed(s.env, before)  # the menu
            s.xdotool("key", "Up", "Right")
            before = changed(s.env, before)  # its View submenu
            s.xdotool("key", *(["Down"] * index), "Return")
            changed(s.env, before)  # the menus closed, the list in its style
            s.settled(main_window)
            path = os.path.join(out, "xvfb-style-%s.png" % style)
            colours = s.screenshot(main_window, path)
            if len(colours) < 20:
                raise SystemExit("the %s style shows almost nothing (%d colours)" % (style, len(colours)))
            with open(path, "rb") as f:
                shots[style] = f.read()
        if len(set(shots.values())) != len(STYLES):
            raise SystemExit("two view styles look the same")

        if program.poll() is not None:
            raise SystemExit("torva ended during the session: %s" % program.stdout.read().decode(errors="replace"))
        print("view styles photographed: %s" % ", ".join(STYLES))
        return 0
    finally:
        stop_session(program, xvfb, work)


if __name__ == "__main__":
    sys.exit(main())
