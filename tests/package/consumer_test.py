#!/usr/bin/env python3
"""Builds the library manual's example program as another project would, and runs it,
with a program that mixes the library's output with stdio's and a shared library
that takes the library in.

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

# The example, the same ended by exit(3), a program that mixes the library's writes
# with printf and std::cout, and a shared library that takes ryl in.
TARGETS = """
target_link_libraries(mytool PRIVATE ryl::ryl)
add_executable(mytool_exit main_exit.cpp)
target_link_libraries(mytool_exit PRIVATE ryl::ryl)
add_executable(order order.cpp)
target_link_libraries(order PRIVATE ryl::ryl)
add_library(greeting SHARED greeting.cpp)
target_link_libraries(greeting PRIVATE ryl::ryl)
add_executable(greet greet.cpp)
target_link_libraries(greet PRIVATE greeting)
add_executable(strlist strlist.cpp)
target_link_libraries(strlist PRIVATE ryl::ryl)
"""

ORDER = r"""#include <cstdio>
#include <iostream>
#include <ryl/ConsoleApp.h>

int main(int argc, char** argv) {
  ryl::InitConsoleProgram(argc, argv);
  std::printf("1 printf\n");
  ryl::ConWriteStrLn("2 ryl");
  std::cout << "3 cout\n";
  ryl::ConWriteStr("4 ");
  ryl::ConWriteLn("ryl in colour", ryl::ColorYellow, ryl::ColorUnchanged);
  std::printf("5 printf\n");
  ryl::ConWriteTaggedTextLn("6 <color=red>tagged</color>");
  std::cout << "7 cout" << std::endl;
  return 0;
}
"""

GREETING = r"""#include <string>
#include <ryl/Console.h>
#include <ryl/StrList.h>
#include <ryl/Strings.h>

// Saves two lines to the file and says so; gives the number of lines saved.
extern "C" int greeting_save(const char* path) {
  ryl::TRyStrList list;
  list.Add(ryl::TrimUp("  hello"));
  list.Add("world");
  list.SaveToFile(path);
  ryl::ConWriteTaggedTextLn("<color=green>saved</color> " + std::string(path));
  return list.Count();
}
"""

GREET = r"""#include <cstdio>

extern "C" int greeting_save(const char* path);

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::printf("%d lines\n", greeting_save(argv[1]));
  return 0;
}
"""
WAYS = {
    "subdirectory": 'add_subdirectory("{source}" ryl)\n',
    "fetchcontent": 'include(FetchContent)\nFetchContent_Declare(ryl SOURCE_DIR "{source}")\n'
                    "FetchContent_MakeAvailable(ryl)\n",
    "package": "find_package(ryl {version} REQUIRED)\n",
}


def readme_example(source):
    text = (source / "doc" / "library.md").read_text(encoding="utf-8")
    section = text.split("## A program on the library", 1)[1]
    example = re.search(r"```cpp\n(.*?)```", section, re.S).group(1)
    # The program relies on no flush of its own: should one come back, it goes here.
    return "".join(line for line in example.splitlines(keepends=True) if "ConFlush" not in line)


def string_list_example(source):
    """The string-list snippet of the manual's list of what Vorlex does not use."""
    text = (source / "doc" / "library.md").read_text(encoding="utf-8")
    section = text.split("## Beyond what Vorlex uses", 1)[1]
    block = re.search(r"( *)```cpp\n(.*?)\1```", section, re.S)
    indent = len(block.group(1))
    return "".join(line[indent:] for line in block.group(2).splitlines(keepends=True))


def ended_by_exit(example):
    """The example, ending the program by exit(3) right after its greeting."""
    greeting = "ryl::ConWriteLn(name, ryl::ColorYellow, ryl::ColorUnchanged);\n"
    assert greeting in example
    return "#include <cstdlib>\n" + example.replace(greeting, greeting + "    std::exit(3);\n")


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
        example = readme_example(source)
        (app / "main.cpp").write_text(example, encoding="utf-8")
        (app / "main_exit.cpp").write_text(ended_by_exit(example), encoding="utf-8")
        (app / "order.cpp").write_text(ORDER, encoding="utf-8")
        (app / "greeting.cpp").write_text(GREETING, encoding="utf-8")
        (app / "greet.cpp").write_text(GREET, encoding="utf-8")
        (app / "strlist.cpp").write_text(string_list_example(source), encoding="utf-8")
        version = project_version(source)
        (app / "CMakeLists.txt").write_text(
            "cmake_minimum_required(VERSION 3.25)\nproject(MyTool LANGUAGES CXX)\n"
            "add_executable(mytool main.cpp)\n"
            + WAYS[OPTIONS.way].format(source=source.as_posix(), version=version) + TARGETS,
            encoding="utf-8")
        # No build type: the library compiles without optimisation, quickly; what is tested
        # is that it builds and links, not how fast it runs.
        configure = [OPTIONS.cmake, "-S", str(app), "-B", str(work / "build"), "-G", OPTIONS.generator]
        if OPTIONS.way == "package":
            prefix = work / "prefix"
            self.run_checked(OPTIONS.cmake, "--install", OPTIONS.build, "--prefix", str(prefix), "--component", "ryl")
            # Only the library's part is installed: no program, no documents.
            self.assertFalse((prefix / "bin").exists())
            self.assertEqual((prefix / "share" / "doc" / "ryl" / "LICENSE").read_bytes(),
                             (source / "LICENSE").read_bytes())
            if OPTIONS.reference:
                self.assertTrue((prefix / "share" / "doc" / "ryl" / "html" / "index.html").exists())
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
        built = work / "build"
        # Output redirected (a pipe), and no flush anywhere: every byte arrives.
        self.assertEqual(self.run_bytes(built / "mytool"), (0, b"Hello, world\r\n"))
        self.assertEqual(self.run_bytes(built / "mytool", "--name=Ann"), (0, b"Hello, Ann\r\n"))
        self.assertEqual(self.run_bytes(built / "mytool_exit"), (3, b"Hello, world\r\n"))
        # Into a file as well.
        with open(work / "out.txt", "wb") as out:
            code = subprocess.run([str(built / "mytool")], stdout=out, stdin=subprocess.DEVNULL).returncode
        self.assertEqual((code, (work / "out.txt").read_bytes()), (0, b"Hello, world\r\n"))
        # The library's writes, printf and std::cout, in the order they were made.
        self.assertEqual(self.run_bytes(built / "order"), (0, b"1 printf\n2 ryl\r\n3 cout\n4 ryl in colour\r\n"
                                                              b"5 printf\n6 tagged\r\n7 cout\n"))
        # Linked into a shared library, which a program then loads.
        saved = work / "greeting.txt"
        self.assertEqual(self.run_bytes(built / "greet", str(saved)), (0, b"saved %s\r\n2 lines\n" % bytes(saved)))
        self.assertEqual(saved.read_bytes(), b"HELLO\r\nworld\r\n")
        # The string list as the manual shows it, in a folder of its own for the file it writes.
        proc = subprocess.run([str(built / "strlist")], capture_output=True, stdin=subprocess.DEVNULL, cwd=work)
        self.assertEqual((proc.returncode, proc.stdout),
                         (0, b"0: [unit Widgets;]\n1: [<LIBPREFIX>Core,]\n2: [end.]\n3 lines, last end.\n"))
        self.assertEqual((work / "widgets.txt").read_bytes(), b"unit Widgets;\r\n  MyCore,\r\nend.\r\n")

    def run_bytes(self, exe, *args):
        proc = subprocess.run([str(exe)] + list(args), capture_output=True, stdin=subprocess.DEVNULL)
        self.assertEqual(proc.stderr, b"")
        return proc.returncode, proc.stdout


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--way", required=True, choices=sorted(WAYS))
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--generator", default="Ninja")
    parser.add_argument("--reference", action="store_true", help="the build made the library's reference")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
