#!/usr/bin/env python3
"""The real torva program under Xvfb in a given language and theme: the main window and every
dialog it opens (find, archive comment, the file dialogs, the folder browser, the test window,
the question before deleting, the properties, the password dialog, the warning about a file that is no archive) are opened with
their keys as a user would, photographed and closed. The language comes from LANGUAGE, as on
a desktop; "dark" runs the program with the Adwaita-Dark style, whose palette is dark. Each
window is found by its title in that language, read from the translation file, and must show
something. The PNG files stay in the output folder.

usage: xvfb_languages.py TORVA_BINARY OUTPUT_FOLDER LANGUAGE [dark]
Exit code 77 (skipped) when xdotool is not installed, or for "dark" when the Adwaita style is
not installed.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_screenshot import stop_session  # noqa: E402
from xvfb_edit_session import begin  # noqa: E402
from xvfb_dialogs import photograph  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def translations(language):
    """(context, English text) -> the text in language; empty for English."""
    found = {}
    path = os.path.join(SOURCE, "resources", "translations", "torva_%s.ts" % language)
    if language == "en" or not os.path.exists(path):
        return found
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            text = message.find("translation")
            if text is not None and text.text:
                found[(name, message.findtext("source"))] = text.text
    return found


def main():
    torva, out, language = sys.argv[1], sys.argv[2], sys.argv[3]
    dark = len(sys.argv) > 4 and sys.argv[4] == "dark"
    if dark and not any(os.path.exists(os.path.join(d, "styles", "adwaita.so"))
                        for d in ("/usr/lib/x86_64-linux-gnu/qt6/plugins", "/usr/lib/qt6/plugins")):
        print("the Adwaita style is not installed: skipped")
        return 77
    texts = translations(language)

    def tr(context, text):
        return texts.get((context, text), text)

    def access_key(context, caption):
        shown = tr(context, caption)
        return shown[shown.index("&") + 1].lower()

    started = begin(out, "torva-xvfb-languages-")
    if not started:
        return 77
    work, xvfb, s = started
    s.env["LANGUAGE"] = language
    s.env["ASAN_OPTIONS"] = ":".join(filter(None, [s.env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    if dark:
        s.env["QT_STYLE_OVERRIDE"] = "Adwaita-Dark"
    tag = language + ("-dark" if dark else "")
    archive = os.path.join(work, "sprachen.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(6):
            z.writestr("file%03d.txt" % i, "line\n" * (40 * i))
        z.writestr("docs/guide.txt", "guide\n")
        z.writestr("docs/old/notes.txt", "notes\n")
        z.comment = b"Made for the screenshots in every language"
    broken = os.path.join(work, "not-an-archive.zip")
    with open(broken, "wb") as f:
        f.write(b"This is a text file, no ZIP archive.\n" * 20)
    tools = "alt+" + access_key("TForm1", "&Tools")
    # (file name, keys, context and English title of the window, key that closes it)
    windows = [
        ("find", ["F3"], ("TForm3", "Find File"), "Escape"),
        ("comment", [tools, "Down", "Return"], ("TForm1", "Archive Comment"), "Escape"),
        ("open", ["ctrl+o"], ("TForm1", "Open Zip Archive"), "Escape"),
        ("new", ["ctrl+n"], ("TForm1", "New Zip Archive"), "Escape"),
        ("add", ["ctrl+f"], ("TForm1", "Add Files to Zip"), "Escape"),
        ("save-as", ["ctrl+s"], ("TForm1", "Save Zip Archive as"), "Escape"),
        ("extract-all", ["ctrl+alt+a"], ("TForm1", "Select Folder to extract files"), "Escape"),
        ("test", ["ctrl+t"], ("TForm2", "Testing ..."), "Return"),
        ("delete", ["ctrl+a", "Delete"], ("TForm1", "Question"), "Escape"),
        ("properties", ["alt+Return"], ("TPropertiesDialog", "Properties of %1"), "Escape"),
    ]
    program = None
    try:
        program = subprocess.Popen([torva, archive], cwd=work, env=s.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        main_window = s.window("^" + re.escape(tr("TForm1", "Torva Demo   ") + archive) + "$", timeout=45.0, program=program)
        s.settled(main_window)
        photograph(s, main_window, os.path.join(out, "xvfb-%s-main.png" % tag))
        for name, keys, title, close in windows:
            s.keys_through_menus(main_window, *keys)
            pattern = "^" + re.escape(tr(*title).replace("%1", os.path.basename(archive))) + "$"
            if name == "test":  # photographed once its title says the test is over
                pattern = "^" + re.escape(tr("TForm2", "Test finished - %1")).replace("%1", ".*") + "$"
            if name == "delete":  # on a loaded machine the selection may come after the key
                pattern = "^(%s|%s)$" % (re.escape(tr("TForm1", "Question")), re.escape(tr("TForm1", "Delete")))
            window = s.window(pattern, timeout=45.0)
            s.settled(window)
            photograph(s, window, os.path.join(out, "xvfb-%s-%s.png" % (tag, name)), least_colours=5)
            s.keys(window, close)
            s.gone(pattern, timeout=45.0)
            s.settled(main_window)
        s.keys(main_window, "ctrl+q")
        program.wait(30)

        # An archive with an encrypted entry: the test asks for its password first.
        secret = os.path.join(work, "secret.txt")
        with open(secret, "w") as f:
            f.write("secret\n" * 10)
        locked = os.path.join(work, "locked.zip")
        subprocess.run(["zip", "-q", "-P", "pw", "-j", locked, secret], check=True)
        program = subprocess.Popen([torva, locked], cwd=work, env=s.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        main_window = s.window("^" + re.escape(tr("TForm1", "Torva Demo   ") + locked) + "$", timeout=45.0, program=program)
        s.settled(main_window)
        s.keys(main_window, "ctrl+t")
        pattern = "^" + re.escape(tr("TQtInteraction", "Password")) + "$"
        window = s.window(pattern, timeout=45.0)
        s.settled(window)
        photograph(s, window, os.path.join(out, "xvfb-%s-password.png" % tag), least_colours=5)
        s.keys(window, "Escape")
        s.gone(pattern, timeout=45.0)
        pattern = "^" + re.escape(tr("TForm2", "Test finished - %1")).replace("%1", ".*") + "$"
        window = s.window(pattern, timeout=45.0)
        s.settled(window)
        photograph(s, window, os.path.join(out, "xvfb-%s-test-skipped.png" % tag), least_colours=5)
        s.keys(window, "Return")
        s.gone(pattern, timeout=45.0)
        s.keys(main_window, "ctrl+q")
        program.wait(30)

        program = subprocess.Popen([torva, broken], cwd=work, env=s.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        pattern = "^" + re.escape(tr("TForm1", "Warning")) + "$"
        warning = s.window(pattern, timeout=45.0, program=program)
        s.settled(warning)
        photograph(s, warning, os.path.join(out, "xvfb-%s-not-an-archive.png" % tag), least_colours=5)
        s.keys(warning, "Return")
        s.gone(pattern, timeout=45.0)
        print("%s: main window and %d dialogs photographed" % (tag, len(windows) + 3))
        return 0
    finally:
        stop_session(program, xvfb, work)


if __name__ == "__main__":
    sys.exit(main())
