#!/usr/bin/env python3
"""Checks the version-information resource of vorlex.exe as a PE reader (exiftool) shows it.

The version entries follow the project's version (VERSION: X.Y.Z).

Usage: version_resource.py --exe vorlex.exe --version X.Y.Z --author TEXT --home-page URL --copyright TEXT
"""

import argparse
import json
import shutil
import subprocess
import sys
import unittest

OPTIONS = None


class VersionResourceTest(unittest.TestCase):

    def test_every_entry(self):
        exiftool = shutil.which("exiftool")
        self.assertIsNotNone(exiftool, "exiftool (libimage-exiftool-perl) is needed")
        info = json.loads(subprocess.run([exiftool, "-j", OPTIONS.exe], capture_output=True,
                                         check=True).stdout)[0]
        expected = {
            "FileVersion": OPTIONS.version + ".0",
            "ProductVersion": ".".join(OPTIONS.version.split(".")[:2]),
            "FileDescription": "Vorlex - Delphi package files (DPK) generator",
            "InternalName": "Vorlex",
            "ProductName": "Vorlex",
            "OriginalFileName": "Vorlex.exe",
            "LegalTrademarks": "",
            "CompanyName": OPTIONS.author,
            "LegalCopyright": OPTIONS.copyright,
            "Comments": OPTIONS.home_page,
            "LanguageCode": "English (U.S.)",
            "CharacterSet": "Windows, Latin1",
            "ObjectFileType": "Executable application",
        }
        for key, value in expected.items():
            with self.subTest(entry=key):
                self.assertIn(key, info)
                self.assertEqual(str(info[key]), value)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--author", required=True)
    parser.add_argument("--home-page", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--copyright", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
