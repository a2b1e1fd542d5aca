#!/usr/bin/env python3
"""Long work and its questions with the real torva program on a private 800x600 Xvfb display,
driven by xdotool: the main window at 800x600; Extract All into a folder that holds some of
the files, whose overwrite question stays open past the moment the progress dialog is due
(no dialog covers it, Overwrite all ends the extraction); Extract with nothing selected; the
add dialog with its option; the test window widened; and closing the window the way a window
manager does while an add runs (asked first, then the work ends and the program quits).
Screenshots of each are kept as PNG files.

usage: xvfb_work_session.py TORVA_BINARY OUTPUT_FOLDER
Exit code 77 (skipped) when xdotool is not installed.
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_edit_session import begin  # noqa: E402
from xvfb_screenshot import stop_session, write_png, xwd_to_rgb  # noqa: E402


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def ask_to_close(display, window):
    """Sends WM_DELETE_WINDOW to window, as a window manager's close button does."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x11.XOpenDisplay(display.encode())
    if not d:
        raise SystemExit("cannot open display %s" % display)
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(d, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(d)
    x11.XCloseDisplay(d)


def main():
    torva, out = sys.argv[1], sys.argv[2]
    started = begin(out, "torva-xvfb-work-", "800x600x24")
    if not started:
        return 77
    work, xvfb, s = started

    def shot(window, name, least_colours=5):
        colours = s.screenshot(window, os.path.join(out, "xvfb-work-%s.png" % name))
        if len(colours) < least_colours:
            raise SystemExit("%s shows almost nothing (%d colours)" % (name, len(colours)))

    def screen(name):
        data = subprocess.run(["xwd", "-root", "-silent"], env=s.env, capture_output=True, check=True).stdout
        width, height, rows = xwd_to_rgb(data)
        write_png(os.path.join(out, "xvfb-work-%s.png" % name), width, height, rows)

    archive = os.path.join(work, "work.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in ("a.txt", "b.txt", "c.txt"):
            z.writestr(name, "new %s\n" % name)
        z.writestr("docs/guide.txt", "guide\n" * 20)
    target = os.path.join(work, "out")
    os.makedirs(target)
    for name in ("a.txt", "b.txt"):
        with open(os.path.join(target, name), "w") as f:
            f.write("old %s\n" % name)
    big = os.path.join(work, "big.bin")
    with open(big, "wb") as f:
        f.write(os.urandom(160 << 20))  # does not compress: a long add

    program = None
    try:
        program = subprocess.Popen([torva, archive], cwd=work, env=s.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        main_window = s.window("^Torva Demo   " + archive.replace(".", "\\.") + "$", timeout=45.0)
        s.xdotool("windowmove", main_window, "0", "0")
        s.xdotool("windowsize", main_window, "800", "600")
        s.settled(main_window)
        shot(main_window, "main-800x600", 20)

        # Extract with nothing selected says so.
        s.keys(main_window, "ctrl+e")
        told = s.window("^Extract$")
        s.settled(told)
        shot(told, "nothing-selected")
        s.keys(told, "Return")
        s.gone("^Extract$")

        # Extract All into the folder that holds a.txt and b.txt: the question waits past the
        # progress dialog's delay, and nothing comes over it.
        s.keys(main_window, "ctrl+alt+a")
        browser = s.window("^Select Folder to extract files$")
        s.settled(browser)
        s.type(browser, target)
        s.keys(browser, "Return")
        question = s.window("^Confirm$")
        # Not a wait for an event: time passes well beyond the progress dialog's delay, so that
        # a dialog that should not come would have come.
        time.sleep(1.2)
        s.settled(question)
        shot(question, "overwrite-question")
        screen("overwrite-question-screen")
        if s.xdotool("search", "--onlyvisible", "--name", "^Extracting$"):
            raise SystemExit("the progress dialog showed while the overwrite question was open")
        s.keys(question, "alt+a")  # Overwrite all
        s.gone("^Confirm$")
        end = time.time() + 15.0
        while time.time() < end and not os.path.exists(os.path.join(target, "c.txt")):
            time.sleep(0.1)
        for name in ("a.txt", "b.txt", "c.txt"):
            with open(os.path.join(target, name)) as f:
                if f.read() != "new %s\n" % name:
                    raise SystemExit("%s was not extracted" % name)
        s.settled(main_window)
        shot(main_window, "extracted", 20)

        # Delete asks how many entries go (answered Cancel).
        s.keys(main_window, "ctrl+a", "Delete")
        question = s.window("^Question$")
        s.settled(question)
        shot(question, "delete-question")
        s.keys(question, "Escape")
        s.gone("^Question$")

        # The add dialog with "Keep the files' folders".
        s.keys(main_window, "ctrl+f")
        dialog = s.window("^Add Files to Zip$")
        s.settled(dialog)
        shot(dialog, "add-dialog", 20)
        s.keys(dialog, "Escape")
        s.gone("^Add Files to Zip$")

        # The test window, widened.
        s.keys(main_window, "ctrl+t")
        tested = s.window("^(Testing \\.\\.\\.|Test finished - .*)$")
        s.xdotool("windowmove", tested, "20", "20")
        s.xdotool("windowsize", tested, "760", "360")
        s.settled(tested)
        shot(tested, "test-window", 10)
        s.keys(tested, "Return")
        s.gone("^(Testing \\.\\.\\.|Test finished - .*)$")

        # Closing the window while a long add runs: asked first; Yes ends the add and the program.
        s.keys(main_window, "ctrl+f")
        dialog = s.window("^Add Files to Zip$")
        s.settled(dialog)
        s.type(dialog, big)
        s.keys(dialog, "Return")
        progress = s.window("^Adding files$")
        screen("adding-screen")
        ask_to_close(s.env["DISPLAY"], main_window)
        asked = s.window("^Question$")
        s.settled(asked)
        shot(asked, "close-question")
        s.keys(asked, "Return")  # Yes
        try:
            program.wait(20)
        except subprocess.TimeoutExpired:
            raise SystemExit("the window did not close after the work was stopped")
        with zipfile.ZipFile(archive) as z:
            if z.testzip() is not None or "big.bin" in z.namelist():
                raise SystemExit("the stopped add left the archive changed")
        print("work session passed: question answered over due progress, window closed during an add (%s)" % progress)
        return 0
    finally:
        stop_session(program, xvfb, work)


if __name__ == "__main__":
    sys.exit(main())
