#!/usr/bin/env python3
"""The Linux packages as a packager and a user meet them: the installed tree, the
manual page beside the help, the user's README and its recipes, the .deb unpacked
into a root of its own and checked by lintian, two builds of it byte for byte, the
changelog, the tarball and the source package.

Usage: install_test.py --build DIR --source DIR [--cmake CMAKE] [--cpack CPACK]
"""

import argparse
import gzip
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

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "packaging"))
from user_text import code_blocks  # noqa: E402  (the maker of the README knows its own code blocks)
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import placeholders  # noqa: E402  (the generator's own table of them)

OPTIONS = None

# What the program's part of an install holds, below the prefix.
TREE = ["bin/vorlex", "share/doc/vorlex/README", "share/doc/vorlex/changelog.gz", "share/doc/vorlex/copyright",
        "share/doc/vorlex/examples/template.dpk", "share/lintian/overrides/vorlex", "share/man/man1/vorlex.1.gz"]
TEMPLATE = b"package <LIBPREFIX>Pkg;\n{$LIBSUFFIX '<LIBSUFFIX>'}\n"


def project_version():
    text = (pathlib.Path(OPTIONS.source) / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(Vorlex VERSION ([0-9.]+)", text).group(1)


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

    def cpack(self, *args, env=None):
        out = self.work / "packages"
        proc = subprocess.run([str(c) for c in [OPTIONS.cpack, "-B", out, *args]], cwd=OPTIONS.build, env=env,
                              capture_output=True)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode(errors="replace") + proc.stderr.decode(errors="replace"))
        return out

    def test_install_into_a_prefix(self):
        prefix = self.work / "prefix"
        self.run_checked(OPTIONS.cmake, "--install", OPTIONS.build, "--prefix", prefix, "--component", "vorlex")
        self.assertEqual(files_below(prefix), TREE)
        self.check_program(prefix / "bin" / "vorlex")
        copyright_text = (prefix / "share/doc/vorlex/copyright").read_text(encoding="ascii")
        self.assertTrue(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                                  "copyright-format/1.0/\n"))
        self.assertIn("\nLicense: Expat\n Permission is hereby granted", copyright_text)
        readme = (prefix / "share/doc/vorlex/README").read_text(encoding="ascii")
        # A user's README: nothing of the source tree that the package does not hold.
        for pattern in (r"scripts/", r"build/", r"(?<!vorlex/)examples/", r"cmake", r"\r"):
            self.assertIsNone(re.search(pattern, readme), "the README says %r" % pattern)
        self.assertIn("/usr/share/doc/vorlex/examples/", readme)

    def test_the_readme_recipes_run_as_they_stand(self):
        prefix = self.work / "usr"
        self.run_checked(OPTIONS.cmake, "--install", OPTIONS.build, "--prefix", prefix, "--component", "vorlex")
        blocks = code_blocks((prefix / "share/doc/vorlex/README").read_text(encoding="ascii"))
        first, said, written, loop = blocks
        env = dict(os.environ, PATH="%s:%s" % (prefix / "bin", os.environ["PATH"]))
        work = self.work / "me"
        work.mkdir()
        # The README names the installed place; here the install lives under self.work.
        script = first.replace("/usr/share/doc/vorlex", str(prefix / "share/doc/vorlex"))
        proc = subprocess.run(["bash", "-ec", script], cwd=work, env=env, capture_output=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout.decode().replace(str(work), "/home/me/work"), said + "\r\n")
        lines = (work / "D290" / "MyWidgets.dpk").read_bytes().decode("ascii").split("\r\n")
        self.assertEqual([line for line in lines if line in written.split("\n")], written.split("\n"))
        proc = subprocess.run(["bash", "-ec", loop], cwd=work, env=env, capture_output=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        for version in ("280", "290", "370"):
            self.assertIn(b"{$LIBSUFFIX '%s'}\r\n" % version.encode(), (work / ("D" + version) / "MyWidgets.dpk").read_bytes())
        # The loop stops at the first failure, with vorlex's exit code.
        (work / "D290" / "MyWidgets.dpk").unlink()
        (work / "D290").rmdir()
        (work / "D290").write_text("in the way")
        (work / "D370" / "MyWidgets.dpk").unlink()
        proc = subprocess.run(["bash", "-c", loop], cwd=work, env=env, capture_output=True)
        self.assertEqual(proc.returncode, 1, proc.stdout)
        self.assertFalse((work / "D370" / "MyWidgets.dpk").exists())

    def test_the_manual_page_lists_what_the_help_lists(self):
        exe = pathlib.Path(OPTIONS.build) / "vorlex"
        help_text = self.run_checked(exe, "--help").stdout.decode("ascii")
        man = (pathlib.Path(OPTIONS.build) / "generated" / "linux" / "vorlex.1").read_text(encoding="ascii")
        listed = help_options(help_text)
        self.assertEqual(len(listed), 5 + len(placeholders.PLACEHOLDERS))
        self.assertEqual(man_options(man)[:len(listed)], listed)
        banner = help_text.splitlines()[0]
        title = next(line for line in man.splitlines() if line.startswith(".TH "))
        self.assertIn('"%s"' % " ".join(banner.split()[:2]), title)  # .TH names the version
        # ... and the release's date, as the changelog gives it, not the build's.
        release = re.search(r"^## \[%s\] - (\S+)$" % re.escape(project_version()),
                            (pathlib.Path(OPTIONS.source) / "CHANGELOG.md").read_text(encoding="utf-8"), re.M)
        self.assertIn('"%s"' % release.group(1), title)

    def test_the_docs_name_every_placeholder(self):
        # The README's table of options and the manual page, row by row of the table.
        readme = (pathlib.Path(OPTIONS.source) / "README.md").read_text(encoding="utf-8")
        man = (pathlib.Path(OPTIONS.source) / "app" / "vorlex.1.in").read_text(encoding="ascii")
        for p in placeholders.PLACEHOLDERS:
            with self.subTest(placeholder=p.text):
                self.assertIn("| `-%s` | `--%s` | STR | replaces `%s` |" % (p.short, p.long, p.text), readme)
                self.assertIn('.BR \\-%s ", " \\-\\-%s=\\fISTR\\fP' % (p.short, p.long.replace("-", "\\-")), man)

    def test_the_manual_page_never_breaks_a_placeholder(self):
        page = pathlib.Path(OPTIONS.build) / "generated" / "linux" / "vorlex.1"
        for width in (40, 60, 80):
            with self.subTest(width=width):
                shown = subprocess.run(["man", "-l", str(page)], env=dict(os.environ, MANWIDTH=str(width), MAN_KEEP_FORMATTING="",
                                       LC_ALL="C.UTF-8"), capture_output=True, text=True).stdout
                self.assertIn("<LIBPREFIX>", shown)
                # Every "<" opens a whole placeholder on its own line.
                for name in re.findall(r"<([A-Z]*)", shown):
                    self.assertIn("<%s>" % name, [p.text for p in placeholders.PLACEHOLDERS])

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
        changelog = gzip.decompress((root / "usr/share/doc/vorlex/changelog.gz").read_bytes()).decode("utf-8")
        self.assertTrue(changelog.startswith("vorlex (%s) unstable; urgency=medium\n" % project_version()))
        if shutil.which("dpkg-parsechangelog"):
            (self.work / "changelog").write_text(changelog)
            parsed = self.run_checked("dpkg-parsechangelog", "-l", self.work / "changelog").stdout.decode()
            self.assertIn("Version: %s\n" % project_version(), parsed)

    def test_lintian_finds_nothing_to_say(self):
        deb = next(self.cpack("-G", "DEB").glob("*.deb"))
        proc = subprocess.run(["lintian", "--pedantic", "--fail-on", "error,warning", str(deb)],
                              capture_output=True, text=True)
        tags = [line for line in proc.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [])
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

    def test_two_builds_give_the_same_deb(self):
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        first = self.cpack("-G", "DEB", env=env)
        once = next(first.glob("*.deb")).read_bytes()
        shutil.rmtree(first)
        # Files touched since, as a later build of the same commit finds them.
        os.utime(pathlib.Path(OPTIONS.build) / "generated" / "linux" / "README")
        again = next(self.cpack("-G", "DEB", env=env).glob("*.deb")).read_bytes()
        self.assertEqual(once, again)
        # A SOURCE_DATE_EPOCH of the packager's is the date of every file.
        shutil.rmtree(self.work / "packages")
        deb = next(self.cpack("-G", "DEB", env=dict(env, SOURCE_DATE_EPOCH="1700000000")).glob("*.deb"))
        listing = self.run_checked("dpkg-deb", "--contents", deb).stdout.decode()
        self.assertEqual(set(re.findall(r" (\d{4}-\d\d-\d\d \d\d:\d\d) ", listing)), {"2023-11-14 22:13"})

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

    def test_the_source_package_leaves_out_builds_and_packages(self):
        # Run from the source folder, as its README has it, twice: the packages go to the
        # build folder, and the second holds just what the first holds.
        config = pathlib.Path(OPTIONS.build).resolve() / "CPackSourceConfig.cmake"
        source = pathlib.Path(OPTIONS.source).resolve()
        before = set(os.listdir(source))
        lists = []
        for run in range(2):
            self.run_checked(OPTIONS.cpack, "--config", config, cwd=source)
            tarballs = list(pathlib.Path(OPTIONS.build).glob("*-Source.tar.gz"))
            self.assertEqual(len(tarballs), 1)
            self.addCleanup(lambda t=tarballs[0]: t.unlink(missing_ok=True))
            with tarfile.open(tarballs[0]) as tar:
                lists.append(sorted(m.name.split("/", 1)[1] for m in tar.getmembers() if "/" in m.name))
        self.assertEqual(lists[0], lists[1])
        self.assertEqual(set(os.listdir(source)), before)
        names = lists[0]
        self.assertIn("CMakeLists.txt", names)
        self.assertIn("LICENSE", names)
        self.assertIn("CHANGELOG.md", names)
        self.assertIn("tests/e2e/dpk-real/LICENSES.md", names)
        self.assertEqual([n for n in names if n.startswith("build/") or "/.git/" in "/" + n or "_CPack_Packages" in n
                          or n.endswith((".tar.gz", ".deb", ".zip"))], [])

    def test_the_changelog_names_this_version(self):
        text = (pathlib.Path(OPTIONS.source) / "CHANGELOG.md").read_text(encoding="utf-8")
        releases = re.findall(r"^## \[(\d+\.\d+\.\d+)\] - (\d{4}-\d\d-\d\d)$", text, re.M)
        self.assertGreater(len(releases), 0)
        self.assertEqual(releases[0][0], project_version())
        # Keep a Changelog: an Unreleased section above the releases, and a link for each.
        self.assertLess(text.index("## [Unreleased]"), text.index("## [%s]" % releases[0][0]))
        for version, _ in releases:
            self.assertRegex(text, r"\n\[%s\]: \S+" % re.escape(version))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cpack", default="cpack")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
