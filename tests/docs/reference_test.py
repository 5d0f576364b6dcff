#!/usr/bin/env python3
"""The library's reference: Doxygen finds every public declaration documented, and
the same settings fail on a header that leaves one undocumented.

Usage: reference_test.py --doxygen DOXYGEN --doxyfile BUILD/Doxyfile
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

OPTIONS = None


class ReferenceTest(unittest.TestCase):

    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="ryl-reference-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def doxygen(self, extra=""):
        """Doxygen with the project's settings, warnings as errors, plus `extra` lines."""
        config = "@INCLUDE = %s\n%s" % (OPTIONS.doxyfile, extra)
        env = dict(os.environ, RYL_REFERENCE_DIR=str(self.work / "out"), RYL_REFERENCE_WARN_AS_ERROR="FAIL_ON_WARNINGS")
        return subprocess.run([OPTIONS.doxygen, "-"], input=config, env=env, capture_output=True, text=True)

    def test_every_public_declaration_is_documented(self):
        proc = self.doxygen()
        self.assertEqual(proc.stderr, "")
        self.assertEqual(proc.returncode, 0)
        self.assertTrue((self.work / "out" / "html" / "index.html").exists())

    def test_an_undocumented_declaration_fails(self):
        headers = self.work / "headers"
        headers.mkdir()
        (headers / "Sample.h").write_text("/// A library.\nnamespace lib {\n/// A documented function.\nvoid Documented();\n"
                                          "void Forgotten();\n}\n")
        proc = self.doxygen("INPUT = %s\nSTRIP_FROM_PATH = %s\n" % (headers, headers))
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn("Forgotten", proc.stderr)
        self.assertNotIn("Documented()", proc.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--doxygen", required=True)
    parser.add_argument("--doxyfile", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
