#!/usr/bin/env python3
"""The Windows zip as a Delphi developer downloads it: its one folder, its README.txt,
and every recipe in that README run as they stand there: typed into Wine's cmd,
as batch files, and as MSBuild projects built by xbuild (Mono's MSBuild).

Usage: windows_zip_test.py --build DIR --cpack CPACK --emulator "wine-run.sh PREFIX"
                           [--xbuild XBUILD]
"""

import argparse
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "packaging"))
from user_text import code_blocks  # noqa: E402  (the maker of README.txt knows its own code blocks)

OPTIONS = None
VERSIONS = ["260", "270", "280", "290", "370"]
CONTENTS = ["LICENSE.txt", "README.txt", "Source/Widgets.Controls.pas", "Source/Widgets.Core.pas", "build.bat",
            "template.dpk", "vorlex.exe"]
TEXTS = ["LICENSE.txt", "README.txt", "Source/Widgets.Controls.pas", "Source/Widgets.Core.pas", "build.bat",
         "template.dpk"]
# What a Windows user's README has no use for: Linux's signals, limits, folders,
# commands and quoting, and the developer's build tree.
NOT_FOR_WINDOWS = ["Linux", "SIGINT", "SIGHUP", "SIGKILL", "nohup", "ulimit", "umask", "/tmp", "/dev/",
                   "/proc", "$'", "xdg-open", "sed -i", "bind-mount", "sticky", "apt", "scripts/", "build/",
                   "examples/", "see below"]
MARKDOWN = [re.compile(p, re.M) for p in (r"`", r"^\s*#", r"\|\s*-", r"\]\(", r"\*\*", r"^\s*\|", r"<!--")]


def windows_path(path):
    """The name Wine gives a Linux path: Z: is /."""
    return "Z:" + str(path).replace("/", "\\")


class Zip:
    """The zip, made once by cpack, unpacked afresh for each test."""

    def __init__(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="vorlex-zip-"))
        proc = subprocess.run([OPTIONS.cpack, "-G", "ZIP", "-B", str(self.work / "out")], cwd=OPTIONS.build,
                              capture_output=True, text=True)
        if proc.returncode != 0:
            raise RuntimeError("cpack failed:\n" + proc.stdout + proc.stderr)
        self.zips = list((self.work / "out").glob("*.zip"))
        self.top = self.zips[0].name[:-len(".zip")] if len(self.zips) == 1 else None
        self.count = 0

    def unpack(self):
        """A fresh copy of the zip's folder, and the names in the zip."""
        self.count += 1
        where = self.work / ("unpacked-%d" % self.count)
        with zipfile.ZipFile(self.zips[0]) as archive:
            names = archive.namelist()
            archive.extractall(where)
        return where / self.top, names

    def readme(self):
        with zipfile.ZipFile(self.zips[0]) as archive:
            return archive.read(self.top + "/README.txt").decode("ascii")


ZIP = None


def setUpModule():
    global ZIP
    ZIP = Zip()


def tearDownModule():
    shutil.rmtree(ZIP.work, ignore_errors=True)


class ZipTestCase(unittest.TestCase):

    def emulator(self):
        return shlex.split(OPTIONS.emulator)

    def cmd(self, folder, *args, stdin=None):
        """cmd under Wine in the folder: a batch file with /c, or lines typed at its prompt."""
        if stdin is None:
            return subprocess.run(self.emulator() + ["cmd"] + list(args), cwd=folder, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=300)
        # From a file: Wine's cmd takes one line from a pipe and loses the rest of what it read.
        with tempfile.TemporaryFile() as typed:
            typed.write(stdin)
            typed.seek(0)
            return subprocess.run(self.emulator() + ["cmd"] + list(args), cwd=folder, stdin=typed,
                                  capture_output=True, timeout=300)

    def typed(self, folder, line):
        """Lines typed at cmd's prompt in the folder, as a user types them."""
        typed = line.replace("\r\n", "\n").replace("\n", "\r\n")
        return self.cmd(folder, stdin=(typed + "\r\nexit\r\n").encode())

    def vorlex_code(self, folder, *args):
        """What vorlex.exe itself exits with for these arguments."""
        proc = subprocess.run(self.emulator() + [str(folder / "vorlex.exe")] + list(args), cwd=folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        return proc.returncode

    def assert_package(self, path, suffix, prefix=b""):
        data = path.read_bytes()
        self.assertTrue(data.startswith(b"package %sWidgets;\r\n" % prefix), data[:40])
        self.assertIn(b"{$LIBSUFFIX '%s'}\r\n" % suffix.encode(), data)
        self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))


class ZipLayoutTest(ZipTestCase):

    def test_one_folder_with_the_program_and_its_example(self):
        self.assertRegex(ZIP.top, r"^Vorlex-\d+\.\d+\.\d+-win64$")
        folder, names = ZIP.unpack()
        self.assertEqual(sorted(n for n in names if not n.endswith("/")), [ZIP.top + "/" + c for c in CONTENTS])
        for name in TEXTS:
            with self.subTest(name=name):
                data = (folder / name).read_bytes()
                self.assertGreater(data.count(b"\r\n"), 0)
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line end without CR")
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a CR without LF")

    def test_the_readme_is_plain_text_for_windows(self):
        text = ZIP.readme()
        self.assertTrue(text.startswith("Vorlex "))
        for number, line in enumerate(text.split("\r\n"), 1):
            self.assertLess(len(line), 80, "line %d: %s" % (number, line))
        prose = "\r\n".join(line for line in text.split("\r\n") if not line.startswith("    "))
        for pattern in MARKDOWN:
            self.assertIsNone(pattern.search(prose), "Markdown markup: %s" % pattern.pattern)
        for word in NOT_FOR_WINDOWS:
            self.assertNotIn(word, prose, "README.txt says %r" % word)
        # What the Windows user needs: installing, the options, Delphi's versions, the
        # recipes, the exit codes, what a failed save leaves.
        for heading in ["Installing", "Options", "Delphi builds", "Recipes", "Exit codes and messages",
                        "When a save fails, nothing is lost"]:
            self.assertRegex(text, r"\r\n%s\r\n=+\r\n" % re.escape(heading))
        self.assertIn("Delphi 13 Florence    37.0      VER370  370", text)
        self.assertIn("{$LIBSUFFIX AUTO}", text)


class BuildBatTest(ZipTestCase):
    """The zip's build.bat: every version, and a stop at the first failure."""

    def test_it_makes_a_package_per_version(self):
        folder, _ = ZIP.unpack()
        proc = self.cmd(folder, "/c", "build.bat")
        self.assertEqual(proc.returncode, 0, proc.stdout.decode(errors="replace"))
        self.assertTrue(proc.stdout.endswith(b"All packages generated.\r\n"))
        for version in VERSIONS:
            with self.subTest(version=version):
                self.assert_package(folder / ("D" + version) / "MyWidgets.dpk", version, b"My")

    def test_the_example_fits_itself(self):
        # As it comes: every unit that every package names is found from where that
        # package is, and is the unit it is named as.
        folder, _ = ZIP.unpack()
        template = (folder / "template.dpk").read_text("ascii")
        units = re.findall(r"\b([\w.]+)\s+in\s+'([^']+)'", template)
        self.assertGreater(len(units), 0)
        for name, path in units:
            with self.subTest(unit=name):
                source = (folder / "D290" / path.replace("\\", "/")).resolve().read_bytes().decode("ascii")
                self.assertRegex(source, r"(?m)^unit %s;\r$" % re.escape(name))
        proc = self.cmd(folder, "/c", "build.bat")
        self.assertEqual(proc.returncode, 0, proc.stdout.decode(errors="replace"))
        packages = sorted(folder.glob("D*/*.dpk"))
        self.assertEqual(len(packages), len(VERSIONS))
        for package in packages:
            for unit in re.findall(r"\bin\s+'([^']+)'", package.read_text("ascii")):
                with self.subTest(package=str(package.relative_to(folder)), unit=unit):
                    self.assertTrue((package.parent / unit.replace("\\", "/")).resolve().is_file())

    def test_it_stops_at_the_first_failure_with_vorlex_exit_code(self):
        folder, _ = ZIP.unpack()
        # The second version's output folder is blocked by a file.
        (folder / ("D" + VERSIONS[1])).write_bytes(b"in the way\r\n")
        proc = self.cmd(folder, "/c", "build.bat")
        out = proc.stdout.decode(errors="replace")
        expected = self.vorlex_code(folder, "-t", "template.dpk", "-o", "D%s\\MyWidgets.dpk" % VERSIONS[1])
        self.assertEqual(expected, 1)
        self.assertEqual(proc.returncode, expected, out)
        self.assertIn('Cannot create output directory "%s"' % windows_path(folder / ("D" + VERSIONS[1])), out)
        self.assertIn("Generating the package for %s failed (exit code %d)." % (VERSIONS[1], expected), out)
        self.assertNotIn("All packages generated.", out)
        self.assert_package(folder / ("D" + VERSIONS[0]) / "MyWidgets.dpk", VERSIONS[0], b"My")
        # Stopped there: no later version was generated.
        self.assertEqual(sorted(n for n in os.listdir(folder) if n.startswith("D")), ["D" + v for v in VERSIONS[:2]])

    def test_a_missing_template_stops_it_at_once(self):
        folder, _ = ZIP.unpack()
        (folder / "template.dpk").unlink()
        proc = self.cmd(folder, "/c", "build.bat")
        self.assertEqual(proc.returncode, 1)
        self.assertIn(b"does not exists!", proc.stdout)
        self.assertIn(b"Generating the package for %s failed (exit code 1)." % VERSIONS[0].encode(), proc.stdout)
        self.assertEqual(proc.stdout.count(b"does not exists!"), 1)
        self.assertEqual([n for n in os.listdir(folder) if n.startswith("D")], [])


MOCK_DELPHI_TARGETS = """<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <!-- As Delphi's targets do: Build does its work in the targets it depends on, the
       pre-build event first, and the compiler needs the DPK. -->
  <Target Name="Build" DependsOnTargets="PreBuildEvent;CoreCompile" />
  <Target Name="PreBuildEvent" Condition="'$(PreBuildEvent)' != ''">
    <Exec Command="$(PreBuildEvent)" StandardOutputImportance="high" />
  </Target>
  <Target Name="CoreCompile">
    <Error Condition="!Exists('$(MainSource)')" Text="compiler: $(MainSource) not found" />
    <Message Importance="high" Text="compiled $(MSBuildProjectDirectory)/$(MainSource)" />
  </Target>
</Project>
"""

MOCK_DPROJ = """<Project DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <MainSource>MyWidgets.dpk</MainSource>{pre_build}
  </PropertyGroup>
  <Import Project="..\\MockDelphi.targets" />
</Project>
"""

PRE_BUILD = """
    <PreBuildEvent>{command}</PreBuildEvent>
    <PreBuildEventCancelOnError>true</PreBuildEventCancelOnError>"""


class ReadmeRecipeTest(ZipTestCase):
    """Every block of code in README.txt, run as it stands there in the zip's folder."""

    @classmethod
    def setUpClass(cls):
        blocks = code_blocks(ZIP.readme())
        cls.blocks = {}

        def take(kind, block):
            if kind in cls.blocks:
                raise AssertionError("two blocks of one kind (%s):\n%s" % (kind, block))
            cls.blocks[kind] = block

        for block in blocks:
            if block.startswith("vorlex -t template.dproj "):
                take("project command", block)
            elif block.startswith("<PropertyGroup"):
                take("project template", block)
            elif block.startswith("vorlex "):
                take("command", block)
            elif block.startswith("File saved: "):
                take("said", block)
            elif block.startswith("package "):
                take("written", block)
            elif block.startswith("set ARGS=") and "\nfor %V " in block:
                take("prompt loop", block)
            elif block.startswith("for %%V "):
                take("batch loop", block)
            elif block.startswith("@echo off") and "call :generate" in block:
                take("batch", block)
            elif block.startswith("foreach ("):
                take("powershell", block)
            elif block.startswith("<Project") and "<MSBuild " in block:
                take("build project", block)
            elif block.startswith("..\\vorlex.exe "):
                take("pre-build", block)
            else:
                raise AssertionError("a block of code in README.txt that no test runs:\n" + block)

    def test_every_recipe_is_there(self):
        self.assertEqual(sorted(self.blocks), sorted(["command", "said", "written", "prompt loop", "batch loop",
                                                      "batch", "powershell", "build project", "pre-build",
                                                      "project command", "project template"]))

    def test_the_first_run_prints_and_writes_what_the_readme_shows(self):
        # A user can run it before reading on: it stands within the first 30 lines.
        first = ZIP.readme().split("\r\n").index("    " + self.blocks["command"]) + 1
        self.assertLessEqual(first, 30)
        folder, _ = ZIP.unpack()
        proc = self.typed(folder, self.blocks["command"])
        out = proc.stdout.decode(errors="replace")
        said = self.blocks["said"].replace("C:\\Tools\\" + ZIP.top, windows_path(folder))
        self.assertIn("\r\n" + said + "\r\n", out.replace(">File saved", ">\r\nFile saved"))
        written = (folder / "D290" / "MyWidgets.dpk").read_bytes().decode("ascii").split("\r\n")
        shown = self.blocks["written"].split("\n")
        self.assertEqual([line for line in written if line in shown], shown)

    def test_the_loop_typed_at_the_prompt(self):
        folder, _ = ZIP.unpack()
        self.typed(folder, self.blocks["prompt loop"])
        for version in ["290", "370"]:
            self.assert_package(folder / ("D" + version) / "MyWidgets.dpk", version, b"My")

    def test_the_loop_in_a_batch_file(self):
        folder, _ = ZIP.unpack()
        (folder / "loop.bat").write_bytes(self.blocks["batch loop"].replace("\n", "\r\n").encode() + b"\r\n")
        proc = self.cmd(folder, "/c", "loop.bat")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        for version in ["290", "370"]:
            self.assert_package(folder / ("D" + version) / "MyWidgets.dpk", version, b"My")

    def write_batch(self, folder):
        (folder / "generate.bat").write_bytes(self.blocks["batch"].replace("\n", "\r\n").encode() + b"\r\n")

    def test_the_batch_file_generates_every_version(self):
        folder, _ = ZIP.unpack()
        self.write_batch(folder)
        proc = self.cmd(folder, "/c", "generate.bat")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        for version in ["280", "290", "370"]:
            self.assert_package(folder / ("D" + version) / "MyWidgets.dpk", version, b"My")

    def test_the_batch_file_stops_at_the_first_failure(self):
        folder, _ = ZIP.unpack()
        self.write_batch(folder)
        (folder / "D290").write_bytes(b"in the way\r\n")
        proc = self.cmd(folder, "/c", "generate.bat")
        self.assertEqual(proc.returncode, self.vorlex_code(folder, "-t", "template.dpk", "-o", "D290\\x.dpk"))
        self.assertEqual(proc.returncode, 1)
        self.assertIn(b'Cannot create output directory "%s"' % windows_path(folder / "D290").encode(), proc.stdout)
        self.assert_package(folder / "D280" / "MyWidgets.dpk", "280", b"My")
        self.assertFalse((folder / "D370").exists())

    def test_the_powershell_recipe_gives_no_empty_argument(self):
        # No PowerShell runs here. What its command lines reach Vorlex as is in the callers
        # test of the Windows build; here: it never passes an empty string, which
        # PowerShell 5.1 would drop.
        self.assertNotIn('""', self.blocks["powershell"])
        self.assertNotIn("''", self.blocks["powershell"])
        self.assertIn("exit $LASTEXITCODE", self.blocks["powershell"])
        # The package's name is the file's: the prefix is given.
        self.assertIn("-p My ", self.blocks["powershell"])

    def test_the_project_file_is_made_from_its_template(self):
        folder, _ = ZIP.unpack()
        template = ('<?xml version="1.0" encoding="utf-8"?>\r\n<Project>\r\n%s\r\n</Project>\r\n'
                    % self.blocks["project template"].replace("\n", "\r\n"))
        (folder / "template.dproj").write_bytes(b"\xef\xbb\xbf" + template.encode("ascii"))
        proc = self.typed(folder, self.blocks["project command"])
        self.assertIn(b"File saved: ", proc.stdout)
        data = (folder / "D290" / "MyWidgets.dproj").read_bytes()
        self.assertTrue(data.startswith(b"\xef\xbb\xbf<?xml"), data[:20])
        self.assertIn(b"<DllSuffix>290</DllSuffix>", data)
        self.assertIn(b"<MainSource>MyWidgets.dpk</MainSource>", data)

    # MSBuild: xbuild runs an Exec command with /bin/sh, not cmd, so the folder's vorlex.exe
    # is a small script that hands its arguments to the real one under Wine.
    def msbuild_folder(self):
        folder, _ = ZIP.unpack()
        real = folder.parent / "bin"
        real.mkdir()
        (folder / "vorlex.exe").rename(real / "vorlex.exe")
        shim = folder / "vorlex.exe"
        shim.write_text("#!/bin/sh\nexec %s \"$@\"\n" % shlex.join(self.emulator() + [str(real / "vorlex.exe")]))
        shim.chmod(0o755)
        (folder / "MockDelphi.targets").write_text(MOCK_DELPHI_TARGETS)
        (folder / "D290").mkdir()
        return folder

    def xbuild(self, folder, project):
        # At xbuild's own verbosity: its -v:minimal shows no messages at all.
        proc = subprocess.run([OPTIONS.xbuild, "/nologo", project], cwd=folder,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
        return proc.returncode, proc.stdout + proc.stderr

    def test_the_build_project_generates_before_the_delphi_project_compiles(self):
        folder = self.msbuild_folder()
        (folder / "D290" / "MyWidgets.dproj").write_text(MOCK_DPROJ.format(pre_build=""))
        (folder / "Build.proj").write_text(self.blocks["build project"])
        code, log = self.xbuild(folder, "Build.proj")
        self.assertEqual(code, 0, log)
        self.assertIn("compiled %s/D290/MyWidgets.dpk" % folder, log)
        self.assert_package(folder / "D290" / "MyWidgets.dpk", "290", b"My")

    def test_a_failing_vorlex_fails_the_build_with_its_message(self):
        folder = self.msbuild_folder()
        (folder / "D290" / "MyWidgets.dproj").write_text(MOCK_DPROJ.format(pre_build=""))
        (folder / "Build.proj").write_text(self.blocks["build project"])
        (folder / "template.dpk").unlink()
        code, log = self.xbuild(folder, "Build.proj")
        self.assertNotEqual(code, 0, log)
        self.assertIn('Template file "%s" does not exists!' % windows_path(folder / "template.dpk"), log)
        self.assertNotIn("compiled", log)

    def test_before_targets_build_would_compile_first(self):
        # What the build project avoids, shown on the same mock: the generation hung on
        # the Delphi project's Build runs after the compile that Build depends on.
        folder = self.msbuild_folder()
        late = ('<Target Name="GenerateDpk" BeforeTargets="Build"><Exec Command="%s" /></Target>'
                % self.blocks["pre-build"])
        (folder / "D290" / "MyWidgets.dproj").write_text(MOCK_DPROJ.format(pre_build="").replace(
            "  <Import", "  %s\n  <Import" % late))
        code, log = self.xbuild(folder / "D290", "MyWidgets.dproj")
        self.assertNotEqual(code, 0, log)
        self.assertIn("compiler: MyWidgets.dpk not found", log)

    def test_the_pre_build_event_generates_before_the_compiler_runs(self):
        folder = self.msbuild_folder()
        command = self.blocks["pre-build"]
        (folder / "D290" / "MyWidgets.dproj").write_text(MOCK_DPROJ.format(pre_build=PRE_BUILD.format(
            command=command)))
        # Built from the folder above, as a build server does: the event runs in the project's folder.
        code, log = self.xbuild(folder, "D290/MyWidgets.dproj")
        self.assertEqual(code, 0, log)
        self.assertIn("compiled %s/D290/MyWidgets.dpk" % folder, log)
        self.assert_package(folder / "D290" / "MyWidgets.dpk", "290", b"My")
        # A failing run cancels the build before the compiler, with Vorlex's message.
        (folder / "D290" / "MyWidgets.dpk").unlink()
        (folder / "template.dpk").unlink()
        code, log = self.xbuild(folder, "D290/MyWidgets.dproj")
        self.assertNotEqual(code, 0, log)
        self.assertIn("does not exists!", log)
        self.assertNotIn("compiled", log)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--xbuild", default="xbuild")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
