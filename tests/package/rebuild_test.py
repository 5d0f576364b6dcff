#!/usr/bin/env python3
"""The project built again as others build it: from a checkout at another path, and with
the CMake generator that the presets do not use.

- same-bytes: the tracked sources copied to a folder of another name and depth, built
  with the main build's settings and generator; its packages (the .deb and the tarball,
  or the Windows zip) must be byte for byte those of the main build.
- generator: the same copy built with the other generator (Unix Makefiles where the
  build uses Ninja, and Ninja where it uses Make): every target, the users' texts too.

Usage: rebuild_test.py --source DIR --build DIR --cmake CMAKE --cpack CPACK [--toolchain FILE] TEST...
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


def cache_value(build, name):
    for line in (pathlib.Path(build) / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return None


def copy_sources(source, to):
    """The files git tracks or would (or, outside a checkout, the tree but its builds) copied to `to`."""
    listed = subprocess.run(["git", "-C", str(source), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True)
    if listed.returncode == 0:
        names = [n for n in listed.stdout.decode().split("\0") if n and (pathlib.Path(source) / n).is_file()]
    else:
        names = [str(p.relative_to(source)) for p in pathlib.Path(source).rglob("*")
                 if p.is_file() and p.relative_to(source).parts[0] not in ("build", ".git")]
    for name in names:
        target = to / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(pathlib.Path(source) / name, target)


class RebuildTest(unittest.TestCase):

    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="vorlex-rebuild-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.generator = cache_value(OPTIONS.build, "CMAKE_GENERATOR")
        self.windows = OPTIONS.toolchain is not None

    def run_checked(self, *command, cwd=None):
        proc = subprocess.run([str(c) for c in command], cwd=cwd, capture_output=True)
        self.assertEqual(proc.returncode, 0, "%s failed:\n%s%s" % (
            " ".join(str(c) for c in command), proc.stdout.decode(errors="replace")[-4000:],
            proc.stderr.decode(errors="replace")[-4000:]))

    def configure(self, source, build, generator, *settings):
        args = [OPTIONS.cmake, "-S", source, "-B", build, "-G", generator,
                "-DCMAKE_BUILD_TYPE=" + (cache_value(OPTIONS.build, "CMAKE_BUILD_TYPE") or ""),
                "-DVORLEX_WERROR=ON", "-DBUILD_TESTING=OFF", "-DVORLEX_BUILD_EXAMPLES=OFF", *settings]
        if self.windows:
            args.append("-DCMAKE_TOOLCHAIN_FILE=" + str(pathlib.Path(source) / "cmake" / "mingw-w64-x86_64.cmake"))
        self.run_checked(*args)

    def build(self, build, *targets):
        target_args = ["--target", *targets] if targets else []
        # As many jobs as the processors this test may run on (under taskset, not all the
        # machine's): more would only crowd the tests that run beside it.
        self.run_checked(OPTIONS.cmake, "--build", build, "-j", str(len(os.sched_getaffinity(0))), *target_args)

    def packages(self, build, out):
        """The program's packages made from a build into `out`: name to bytes."""
        generators = "ZIP" if self.windows else "DEB;TGZ"
        self.run_checked(OPTIONS.cpack, "-G", generators, "-B", out, "--config", pathlib.Path(build) / "CPackConfig.cmake",
                         cwd=build)
        return {p.name: p.read_bytes() for p in pathlib.Path(out).iterdir() if p.is_file()}

    def test_same_bytes_from_another_path(self):
        # Another name and another depth than the main checkout's, so that no path compiled
        # in can match by chance.
        source = self.work / "elsewhere" / "a-checkout-of-vorlex"
        copy_sources(OPTIONS.source, source)
        build = source / "build" / "again"
        self.configure(source, build, self.generator)
        self.build(build, "vorlex", "windows_texts" if self.windows else "linux_texts")
        mine, theirs = self.packages(OPTIONS.build, self.work / "main"), self.packages(build, self.work / "copy")
        self.assertEqual(sorted(mine), sorted(theirs))
        self.assertTrue(mine, "no package was made")
        for name in mine:
            self.assertTrue(mine[name] == theirs[name], "%s differs between the two checkouts" % name)

    def test_the_other_generator(self):
        other = "Unix Makefiles" if self.generator == "Ninja" else "Ninja"
        if shutil.which("ninja" if other == "Ninja" else "make") is None:
            self.skipTest("%s is not installed" % other)
        source = self.work / "vorlex"
        copy_sources(OPTIONS.source, source)
        build = source / "build" / "other"
        # Without optimisation: the generator, not the compiler, is under test.
        self.configure(source, build, other, "-DCMAKE_BUILD_TYPE=")
        self.build(build)
        exe = build / ("vorlex.exe" if self.windows else "vorlex")
        self.assertTrue(exe.is_file(), exe)
        texts = ["README.txt", "LICENSE.txt", "template.dpk", "build.bat"] if self.windows else \
            ["README", "changelog.gz", "copyright", "vorlex.1.gz"]
        folder = build / "generated" / ("windows" if self.windows else "linux")
        self.assertEqual(sorted(p.name for p in folder.iterdir() if p.name in texts), sorted(texts))


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--toolchain")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
