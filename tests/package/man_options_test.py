#!/usr/bin/env python3
"""Checks that the manual pages document exactly the commands and options that --help shows.

    man_options_test.py MAN_SOURCE_DIR TORVA_CLI [TORVA]

In the scdoc sources an option is defined by a line that begins with "*-" and is followed
by its tab-indented description; in --help output by a line that begins with blanks and
"-", the option names coming before the first two blanks in a row.
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def help_text(*command):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    return subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout


def help_options(text):
    found = set()
    for line in text.splitlines():
        if re.match(r"^\s+-", line):
            found |= set(OPTION.findall(re.split(r"\s{2,}", line.strip())[0]))
    return found


def man_sections(path):
    """{section heading: set of options defined in it}, for "# X" and "## X" headings."""
    sections, heading = {}, None
    lines = open(path, encoding="utf-8").read().splitlines()
    for i, line in enumerate(lines):
        if line.startswith("#"):
            heading = line.lstrip("#").strip()
            sections[heading] = set()
        elif heading and line.startswith("*-") and i + 1 < len(lines) and lines[i + 1].startswith("\t"):
            sections[heading] |= set(OPTION.findall(line.replace("*", " ").replace("_", " ")))
    return sections


failures = []


def compare(what, in_man, in_help):
    if in_man != in_help:
        failures.append("%s: only in the manual page %s, only in --help %s"
                        % (what, sorted(in_man - in_help), sorted(in_help - in_man)))


def check_cli(man_dir, cli):
    sections = man_sections(os.path.join(man_dir, "torva-cli.1.scd"))
    main_help = help_text(cli, "--help")
    commands = re.findall(r"^  ([a-z]+) ", main_help.split("Commands:", 1)[1].split("\n\n", 1)[0], re.M)
    if not commands:
        failures.append("torva-cli --help lists no commands")
    compare("torva-cli options", sections.get("OPTIONS", set()), help_options(main_help.split("Commands:", 1)[1]))
    man_commands = {h.split()[0]: h for h in sections if h[:1].islower()}  # the "## command ..." headings
    compare("torva-cli commands", set(man_commands), set(commands))
    for command in commands:
        text = help_text(cli, command, "--help")
        usage = re.match(r"Usage: \S+ (.*)", text).group(1)
        heading = man_commands.get(command)
        if heading is None:
            continue
        if heading != usage:
            failures.append("torva-cli %s: the manual page says '%s', --help '%s'" % (command, heading, usage))
        compare("torva-cli %s options" % command, sections[heading], help_options(text))


def check_gui(man_dir, torva):
    sections = man_sections(os.path.join(man_dir, "torva.1.scd"))
    compare("torva options", sections.get("OPTIONS", set()), help_options(help_text(torva, "--help")))


def main():
    man_dir, cli = sys.argv[1], sys.argv[2]
    check_cli(man_dir, cli)
    if len(sys.argv) > 3:
        check_gui(man_dir, sys.argv[3])
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("the manual pages and --help agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
