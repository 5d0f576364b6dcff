#!/usr/bin/env python3
"""Peak memory of outputs that stream: a device or a pipe gets its bytes as they are
made, so a run's peak must not grow with the template. Runs vorlex on 512 MiB of
ordinary lines and on lines dense with placeholders and a long value, to /dev/null (NUL
under Wine), to a pipe and to a file, and prints the peak of each beside a small run's.
The goal is a peak within 16 MiB of the small run's (the process as it starts: under
Wine that is Wine's own memory); the script exits 1 when a case misses it.

Needs GNU time (/usr/bin/time, Debian package time).

Usage: stream_memory.py --exe build/release/vorlex [--emulator "cmake/wine-run.sh PREFIX"]
                        [--dir /tmp/vorlex-stream]
"""

import argparse
import pathlib
import shlex
import subprocess
import sys
import tempfile

MIB = 1 << 20
GOAL_MIB = 16


def peak(command, cwd, pipe):
    """Runs the command under GNU time; gives its exit code and peak in MiB. With `pipe`,
    its standard output goes through a pipe to a reader that drops it."""
    stats = pathlib.Path(cwd) / "time.txt"
    full = ["/usr/bin/time", "-f", "%M", "-o", str(stats)] + command
    if pipe:
        proc = subprocess.Popen(full, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        while proc.stdout.read(1 << 20):
            pass
        proc.wait()
    else:
        proc = subprocess.run(full, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc.returncode, int(stats.read_text().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--emulator", default="", help="command that runs the executable (Wine)")
    parser.add_argument("--dir", default=None)
    options = parser.parse_args()
    exe = str(pathlib.Path(options.exe).resolve())
    emulator = shlex.split(options.emulator)
    windows = exe.lower().endswith(".exe")
    work = pathlib.Path(options.dir or tempfile.mkdtemp(prefix="vorlex-stream-"))
    work.mkdir(parents=True, exist_ok=True)

    small = work / "small.dpk"
    small.write_bytes(b"package <LIBPREFIX>Widgets;\r\nend.\r\n")
    ordinary = work / "ordinary.dpk"
    line = b"  Widgets.Core in '..\\Source\\Widgets.Core.pas',\r\n"
    with open(ordinary, "wb") as f:
        block = line * (MIB // len(line))
        for _ in range(512):
            f.write(block)
    dense = work / "dense.dpk"
    with open(dense, "wb") as f:
        f.write(b"<LIBPREFIX>" * (MIB // 11) + b"\r\n")
    null = "NUL" if windows else "/dev/null"
    stdout = None if windows else "/dev/stdout"

    def case(name, template, output, extra=(), pipe=False):
        return name, emulator + [exe, "-t", template.name, "-o", output] + list(extra), pipe

    cases = [
        case("small, to a file", small, "out.dpk"),
        case("512 MiB to " + null, ordinary, null),
        case("512 MiB to a file", ordinary, "out.dpk"),
        case("1 MiB <LIBPREFIX>, 4,500-byte -p, to " + null, dense, null, ["-p", "p" * 4500]),
    ]
    if stdout:
        cases.append(case("512 MiB to a pipe", ordinary, stdout, pipe=True))
    print("%-44s %5s %10s" % ("case", "exit", "peak MiB"))
    base = None
    missed = False
    for name, command, pipe in cases:
        code, mib = peak(command, str(work), pipe)
        base = mib if base is None else base
        over = mib - base > GOAL_MIB
        missed |= over or code != 0
        print("%-44s %5d %10.1f%s" % (name, code, mib, "  over the goal" if over else ""))
    print("goal: within %d MiB of the small run's %.1f MiB" % (GOAL_MIB, base))
    for p in work.iterdir():
        p.unlink()
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
