#!/usr/bin/env python3
"""Builds the library manual's example program as another project would, and runs it.

The program is the example in doc/library.md, taken from there as it stands. It is
built against ryl in one of three ways: add_subdirectory of the source tree,
FetchContent from the local source, or find_package against an install of this
build into a temporary prefix.

Usage: consumer_test.py --way subdirectory|fetchcontent|package --source DIR
                        --build DIR [--cmake CMAKE] [--generator NAME]
"""

import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

OPTIONS = None

LINK = "target_link_libraries(mytool PRIVATE ryl::ryl)\n"
WAYS = {
    "subdirectory": 'add_subdirectory("{source}" ryl)\n',
    "fetchcontent": 'include(FetchContent)\nFetchContent_Declare(ryl SOURCE_DIR "{source}")\n'
                    "FetchContent_MakeAvailable(ryl)\n",
    "package": "find_package(ryl {version} REQUIRED)\n",
}


def readme_example(source):
    text = (source / "doc" / "library.md").read_text(encoding="utf-8")
    section = text.split("## A program on the library", 1)[1]
    return re.search(r"```cpp\n(.*?)```", section, re.S).group(1)


def project_version(source):
    text = (source / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(Vorlex VERSION ([0-9.]+)", text).group(1)


class ConsumerTest(unittest.TestCase):

    def run_checked(self, *command, cwd=None):
        proc = subprocess.run(list(command), cwd=cwd, capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, "%s failed:\n%s%s" % (command[0], proc.stdout, proc.stderr))
        return proc

    def test_the_readme_example_builds_and_runs(self):
        source = pathlib.Path(OPTIONS.source).resolve()
        work = pathlib.Path(tempfile.mkdtemp(prefix="ryl-consumer-"))
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        app = work / "app"
        app.mkdir()
        (app / "main.cpp").write_text(readme_example(source), encoding="utf-8")
        version = project_version(source)
        (app / "CMakeLists.txt").write_text(
            "cmake_minimum_required(VERSION 3.25)\nproject(MyTool LANGUAGES CXX)\n"
            "add_executable(mytool main.cpp)\n"
            + WAYS[OPTIONS.way].format(source=source.as_posix(), version=version) + LINK,
            encoding="utf-8")
        configure = [OPTIONS.cmake, "-S", str(app), "-B", str(work / "build"), "-G", OPTIONS.generator,
                     "-DCMAKE_BUILD_TYPE=Release"]
        if OPTIONS.way == "package":
            prefix = work / "prefix"
            self.run_checked(OPTIONS.cmake, "--install", OPTIONS.build, "--prefix", str(prefix), "--component", "ryl")
            # Only the library's part is installed: no program, no documents.
            self.assertFalse((prefix / "bin").exists())
            self.assertTrue((prefix / "include" / "ryl" / "StrList.h").exists())
            self.assertFalse(any(prefix.rglob("Platform.h")), "the platform layer is not public")
            configure.append("-DCMAKE_PREFIX_PATH=" + str(prefix))
        self.run_checked(*configure)
        built = self.run_checked(OPTIONS.cmake, "--build", str(work / "build"))
        self.assertNotIn("GTest", built.stdout)
        # Built into another project, Vorlex gives the library alone.
        targets = {p.name for p in (work / "build").rglob("*") if p.is_file()}
        self.assertNotIn("vorlex", targets)
        self.assertNotIn("ryl_tests", targets)
        exe = work / "build" / "mytool"
        self.assertEqual(self.run_checked(str(exe)).stdout, "Hello, world\n")
        self.assertEqual(self.run_checked(str(exe), "--name=Ann").stdout, "Hello, Ann\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--way", required=True, choices=sorted(WAYS))
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--generator", default="Ninja")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
