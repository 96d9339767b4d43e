#!/usr/bin/env python3
"""The Linux program's command line, without a display.

Usage: command_line_test.py <path/to/orvelle> <version>

--help and --version answer on stdout and exit 0; a mistake is reported on
stderr with exit status 2 before any display is needed; an answer that
cannot be written is an error, not a success. Every case runs with no
DISPLAY and no WAYLAND_DISPLAY, so an option that reached the display would
end in the "no display" error (exit status 1) instead.
"""

import os
import re
import subprocess
import sys

USAGE = r"^Usage: orvelle \[--help \| --version\]\n(.*\n)+More in orvelle\(6\)\.\n$"
TRY = r"\nTry 'orvelle --help' for more information\.\n$"


def cases(version):
    answer = r"^orvelle %s\n$" % re.escape(version)
    # (arguments, exit status, stdout, stderr), as regular expressions.
    return [
        (["--help"], 0, USAGE, r"^$"),
        (["-h"], 0, USAGE, r"^$"),
        (["--version"], 0, answer, r"^$"),
        (["--help", "--version"], 0, USAGE, r"^$"),
        (["--", "--version"], 2, r"^$", r"^orvelle: unexpected argument '--version'" + TRY),
        (["--bogus"], 2, r"^$", r"^orvelle: unknown option '--bogus'" + TRY),
        (["--version", "-x"], 2, r"^$", r"^orvelle: unknown option '-x'" + TRY),
        (["--help=all"], 2, r"^$", r"^orvelle: unknown option '--help=all'" + TRY),
        (["star.png"], 2, r"^$", r"^orvelle: unexpected argument 'star.png'" + TRY),
        (["-"], 2, r"^$", r"^orvelle: unexpected argument '-'" + TRY),
        # Past the options, the program starts: here it finds no display.
        (["--"], 1, r"^$", r"no display"),
        ([], 1, r"^$", r"no display"),
    ]


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    binary, version = sys.argv[1], sys.argv[2]
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND")}
    failures = 0
    for arguments, status, out, err in cases(version):
        result = subprocess.run([binary] + arguments, env=env, capture_output=True, timeout=30,
                                text=True)
        wrong = []
        if result.returncode != status:
            wrong.append("exit status %d, not %d" % (result.returncode, status))
        if not re.search(out, result.stdout):
            wrong.append("stdout %r" % result.stdout)
        if not re.search(err, result.stderr):
            wrong.append("stderr %r" % result.stderr)
        print("%-6s orvelle %s" % ("ok" if not wrong else "FAILED", " ".join(arguments)))
        for line in wrong:
            print("         " + line)
        failures += bool(wrong)
    # An answer lost on a full disk must not look like one given.
    with open("/dev/full", "w") as full:
        result = subprocess.run([binary, "--version"], env=env, stdout=full,
                                stderr=subprocess.PIPE, timeout=30, text=True)
    lost = result.returncode == 1 and "cannot write" in result.stderr
    print("%-6s orvelle --version > /dev/full" % ("ok" if lost else "FAILED"))
    if not lost:
        print("         exit status %d, stderr %r" % (result.returncode, result.stderr))
    failures += not lost
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
