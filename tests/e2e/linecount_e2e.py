#!/usr/bin/env python3
"""End-to-end tests of linecount, the library's example program.

Usage: linecount_e2e.py --exe PATH [--emulator CMD] [unittest args]
"""

import argparse
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

EXE = None
# A checker that every run goes through, such as valgrind; from VORLEX_E2E_WRAPPER.
WRAPPER = shlex.split(os.environ.get("VORLEX_E2E_WRAPPER", ""))
EMULATOR = []  # from --emulator: what runs a Windows build (Wine)
NAME, OS_SHORT = "linecount", "Linux"


class LineCountTest(unittest.TestCase):

    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="linecount-e2e-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        (self.dir / "notes.txt").write_bytes(b"one\r\nTODO two\nthree todo\rfour")
        self.env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "CLICOLOR_FORCE")}

    def run_it(self, *args, **variables):
        env = dict(self.env, **variables)
        proc = subprocess.run(WRAPPER + EMULATOR + [str(EXE)] + list(args), cwd=str(self.dir), env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(proc.stderr, b"")
        return proc.returncode, proc.stdout.decode("latin-1")

    def test_help_is_generated_from_the_option_table(self):
        help_text = ("linecount 1.0 [%s 64-bit] (2026.12.22)\r\n" % OS_SHORT +
                     "Counts the lines of text files, or shows the lines that hold a text.\r\n"
                     "The Vorlex authors, https://vorlex.example.org/\r\n"
                     "\r\n"
                     "Usage: %s count|find [-i] [--text=STR] FILE...\r\n" % NAME +
                     "\r\n"
                     "Options:\r\n"
                     "  -t, --text=STR     The text that find looks for.\r\n"
                     "        Example: linecount find --text=TODO notes.txt\r\n"
                     "  -i, --ignore-case  Find the text in any letter case.\r\n"
                     "  -h, --help         Show this help.\r\n")
        for args in ([], ["--help"], ["count", "-h"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_it(*args), (0, help_text))

    def test_count_colours_the_number(self):
        self.assertEqual(self.run_it("count", "notes.txt"), (0, "notes.txt: 4\r\n"))
        self.assertEqual(self.run_it("c", "notes.txt", CLICOLOR_FORCE="1"),
                         (0, "notes.txt: \x1b[92m4\x1b[0m\r\n"))

    def test_find_with_and_without_letter_case(self):
        self.assertEqual(self.run_it("find", "--text=todo", "notes.txt"), (0, "notes.txt:3: three todo\r\n"))
        self.assertEqual(self.run_it("f", "-i", "--text=todo", "notes.txt"),
                         (0, "notes.txt:2: TODO two\r\nnotes.txt:3: three todo\r\n"))

    def test_errors(self):
        self.assertEqual(self.run_it("frob", "notes.txt"),
                         (2, 'frob - Unknown command  (Position: 1)\r\nTry "%s --help" for more info.\r\n' % NAME))
        self.assertEqual(self.run_it("find", "notes.txt"), (2, "find needs a non-empty --text.\r\n"))
        # The system's reason, in Windows' words there.
        missing = "File not found" if OS_SHORT == "Win" else "No such file or directory"
        self.assertEqual(self.run_it("count", "missing.txt"), (1, 'Error: Cannot open file "missing.txt": %s\r\n' % missing))


def main():
    global EXE, EMULATOR, NAME, OS_SHORT
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--emulator", default="")
    options, rest = parser.parse_known_args()
    EXE = pathlib.Path(options.exe).resolve()
    EMULATOR = shlex.split(options.emulator)
    NAME = EXE.name
    if EXE.suffix.lower() == ".exe":
        OS_SHORT = "Win"
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
