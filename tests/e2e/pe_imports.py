#!/usr/bin/env python3
"""What vorlex.exe loads at every start: the DLLs its import table names. USER32 and
SHELL32 cost a start under Wine some 20 ms (and on Windows 10 a slower end), ADVAPI32
some 2 ms; the runs that use them (--home, a replaced file's access rights) load them.

Usage: pe_imports.py --exe vorlex.exe --objdump x86_64-w64-mingw32-objdump
"""

import argparse
import re
import subprocess
import sys
import unittest

OPTIONS = None


class ImportsTest(unittest.TestCase):
    def test_only_what_every_run_needs(self):
        dump = subprocess.run([OPTIONS.objdump, "-p", OPTIONS.exe], capture_output=True, text=True, check=True)
        dlls = sorted(name.upper() for name in re.findall(r"DLL Name: (\S+)", dump.stdout))
        self.assertEqual(dlls, ["KERNEL32.DLL", "MSVCRT.DLL"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--objdump", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
