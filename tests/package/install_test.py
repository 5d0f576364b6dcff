#!/usr/bin/env python3
"""The Linux packages as a packager and a user meet them: the installed tree, the
manual page beside the help, the .deb unpacked into a root of its own, the tarball
and the source package.

Usage: install_test.py --build DIR --source DIR [--cmake CMAKE] [--cpack CPACK]
"""

import argparse
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

OPTIONS = None

# What the program's part of an install holds, below the prefix.
TREE = ["bin/vorlex", "share/doc/vorlex/LICENSE", "share/doc/vorlex/README.md", "share/man/man1/vorlex.1"]
TEMPLATE = b"package <LIBPREFIX>Pkg;\n{$LIBSUFFIX '<LIBSUFFIX>'}\n"


def files_below(root):
    return sorted(p.relative_to(root).as_posix() for p in pathlib.Path(root).rglob("*") if not p.is_dir())


def help_options(help_text):
    """(names, description) of every option the help lists, wrapped lines joined."""
    options = []
    column = None
    for line in help_text.splitlines():
        first = re.match(r"^  (-\S.*?|    --\S.*?)  +(\S.*?)\s*$", line)
        if first and (line.startswith("  -") or line.startswith("      --")):
            column = line.index(first.group(2))
            options.append([first.group(1).strip(), first.group(2)])
        elif column and options and line.startswith(" " * column) and line[column:column + 1] != " ":
            options[-1][1] += " " + line.strip()
        else:
            column = None
    return [tuple(o) for o in options]


def man_options(man_text):
    """(names, description) of every tagged paragraph of the manual page's OPTIONS."""
    section = man_text.split(".SH OPTIONS", 1)[1].split("\n.SH ", 1)[0]
    options = []
    lines = section.splitlines()
    for k, line in enumerate(lines):
        if line != ".TP":
            continue
        macro, _, args = lines[k + 1].partition(" ")
        args = args.replace("\\fI", "").replace("\\fP", "").replace("\\-", "-")
        names = "".join(shlex.split(args)) if macro == ".BR" else args
        options.append((names, lines[k + 2].replace("\\-", "-")))
    return options


class InstallTest(unittest.TestCase):

    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="vorlex-install-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def run_checked(self, *command, cwd=None):
        proc = subprocess.run([str(c) for c in command], cwd=cwd, capture_output=True)
        self.assertEqual(proc.returncode, 0, "%s failed:\n%s%s" % (command[0], proc.stdout.decode(errors="replace"),
                                                                   proc.stderr.decode(errors="replace")))
        return proc

    def check_program(self, exe):
        """The installed program runs and generates."""
        (self.work / "tpl.dpk").write_bytes(TEMPLATE)
        proc = self.run_checked(exe, "-t", "tpl.dpk", "-o", "out/MyPkg.dpk", "-p", "My", "-s", "290", cwd=self.work)
        self.assertEqual(proc.stdout, b"File saved: %s\r\n" % bytes(self.work / "out" / "MyPkg.dpk"))
        self.assertEqual((self.work / "out" / "MyPkg.dpk").read_bytes(), b"package MyPkg;\r\n{$LIBSUFFIX '290'}\r\n")

    def cpack(self, *args):
        out = self.work / "packages"
        self.run_checked(OPTIONS.cpack, "-B", out, *args, cwd=OPTIONS.build)
        return out

    def test_install_into_a_prefix(self):
        prefix = self.work / "prefix"
        self.run_checked(OPTIONS.cmake, "--install", OPTIONS.build, "--prefix", prefix, "--component", "vorlex")
        self.assertEqual(files_below(prefix), TREE)
        self.check_program(prefix / "bin" / "vorlex")
        self.assertEqual((prefix / "share/doc/vorlex/LICENSE").read_bytes(),
                         (pathlib.Path(OPTIONS.source) / "LICENSE").read_bytes())

    def test_the_manual_page_lists_what_the_help_lists(self):
        exe = pathlib.Path(OPTIONS.build) / "vorlex"
        help_text = self.run_checked(exe, "--help").stdout.decode("ascii")
        man = (pathlib.Path(OPTIONS.build) / "generated" / "vorlex.1").read_text(encoding="ascii")
        listed = help_options(help_text)
        self.assertEqual(len(listed), 9)
        self.assertEqual(man_options(man)[:len(listed)], listed)
        banner = help_text.splitlines()[0]
        self.assertIn('"%s"' % " ".join(banner.split()[:2]), man.splitlines()[1])  # .TH names the version

    def test_the_deb_unpacked_into_a_root_of_its_own(self):
        if not shutil.which("dpkg-deb"):
            self.skipTest("dpkg-deb is not installed")
        out = self.cpack("-G", "DEB")
        debs = list(out.glob("*.deb"))
        self.assertEqual(len(debs), 1)
        fields = self.run_checked("dpkg-deb", "--field", debs[0], "Package", "Version", "Maintainer",
                                  "Architecture").stdout.decode()
        self.assertIn("Package: vorlex\n", fields)
        self.assertRegex(fields, r"Maintainer: .+ <[^@ ]+@[^@ ]+>")
        self.assertRegex(fields, r"Version: \d+\.\d+\.\d+\n")
        root = self.work / "root"
        self.run_checked("dpkg-deb", "-x", debs[0], root)
        self.assertEqual(files_below(root), ["usr/" + f for f in TREE])
        self.check_program(root / "usr" / "bin" / "vorlex")

    def test_the_tarball(self):
        out = self.cpack("-G", "TGZ")
        tarballs = list(out.glob("*.tar.gz"))
        self.assertEqual(len(tarballs), 1)
        with tarfile.open(tarballs[0]) as tar:
            top = tarballs[0].name[:-len(".tar.gz")]
            names = sorted(m.name for m in tar.getmembers() if m.isfile())
            self.assertEqual(names, [top + "/" + f for f in TREE])
            tar.extractall(self.work / "unpacked")
        self.check_program(self.work / "unpacked" / top / "bin" / "vorlex")

    def test_the_source_package_leaves_out_builds(self):
        out = self.cpack("--config", pathlib.Path(OPTIONS.build) / "CPackSourceConfig.cmake")
        sources = list(out.glob("*-Source.tar.gz"))
        self.assertEqual(len(sources), 1)
        with tarfile.open(sources[0]) as tar:
            names = [m.name.split("/", 1)[1] for m in tar.getmembers() if "/" in m.name]
        self.assertIn("CMakeLists.txt", names)
        self.assertIn("LICENSE", names)
        self.assertIn("tests/e2e/dpk-real/LICENSES.md", names)
        self.assertFalse([n for n in names if n.startswith("build/") or "/.git/" in "/" + n])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cpack", default="cpack")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
