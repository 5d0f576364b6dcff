#!/usr/bin/env python3
"""The Windows zip as a Delphi developer downloads it: its one folder, and the example
build.bat run by cmd (under Wine), for every version and when the template is missing.

Usage: windows_zip_test.py --build DIR --cpack CPACK --emulator "wine-run.sh PREFIX"
"""

import argparse
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

OPTIONS = None
VERSIONS = ["250", "260", "270", "280", "290"]
CONTENTS = ["LICENSE", "README.txt", "build.bat", "template.dpk", "vorlex.exe"]


class WindowsZipTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = pathlib.Path(tempfile.mkdtemp(prefix="vorlex-zip-"))
        proc = subprocess.run([OPTIONS.cpack, "-G", "ZIP", "-B", str(cls.work / "out")], cwd=OPTIONS.build,
                              capture_output=True, text=True)
        if proc.returncode != 0:
            raise RuntimeError("cpack failed:\n" + proc.stdout + proc.stderr)
        cls.zips = list((cls.work / "out").glob("*.zip"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def unpack(self, name):
        self.assertEqual(len(self.zips), 1)
        with zipfile.ZipFile(self.zips[0]) as archive:
            names = archive.namelist()
            archive.extractall(self.work / name)
        return names

    def run_batch(self, folder):
        return subprocess.run(shlex.split(OPTIONS.emulator) + ["cmd", "/c", "build.bat"], cwd=folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=300)

    def test_one_folder_with_the_program_and_its_example(self):
        top = self.zips[0].name[:-len(".zip")]
        self.assertRegex(top, r"^Vorlex-\d+\.\d+\.\d+-win64$")
        names = self.unpack("layout")
        self.assertEqual(sorted(n for n in names if not n.endswith("/")), [top + "/" + c for c in CONTENTS])
        readme = (self.work / "layout" / top / "README.txt").read_bytes()
        self.assertIn(b"## Delphi builds", readme)
        self.assertNotIn(b"## Speed", readme)
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"))

    def test_the_batch_file_makes_a_package_per_version(self):
        top = self.zips[0].name[:-len(".zip")]
        self.unpack("batch")
        folder = self.work / "batch" / top
        proc = self.run_batch(folder)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode(errors="replace"))
        self.assertIn(b"All packages generated.", proc.stdout)
        for version in VERSIONS:
            with self.subTest(version=version):
                data = (folder / "packages" / version / "MyWidgets.dpk").read_bytes()
                self.assertTrue(data.startswith(b"package MyWidgets;\r\n"))
                self.assertIn(b"{$LIBSUFFIX '%s'}\r\n" % version.encode(), data)

    def test_a_failure_stops_the_batch(self):
        top = self.zips[0].name[:-len(".zip")]
        self.unpack("failing")
        folder = self.work / "failing" / top
        (folder / "template.dpk").unlink()
        proc = self.run_batch(folder)
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn(b"does not exists!", proc.stdout)
        self.assertIn(b"Generating the package for 250 failed.", proc.stdout)
        self.assertNotIn(b"All packages generated.", proc.stdout)
        # Stopped at the first version: no later run made a folder.
        self.assertFalse((folder / "packages").exists())


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--emulator", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
