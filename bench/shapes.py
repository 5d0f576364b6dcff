#!/usr/bin/env python3
"""Runs vorlex on the shapes that once cost it more than the bytes: stretches with no
place to cut (64 MiB of x, of < and of <LIBPREFIX), a long value in many placeholders,
and 5,000 placeholders on a line; beside 64 MiB of ordinary lines and the streaming
floor. Prints the median wall time (hyperfine), the peak memory (GNU time) and each
time as a multiple of the ordinary lines' (the goal: at most 3) or of the floor's.

Every tool runs on one processor (taskset). Needs hyperfine, GNU time and taskset.

Usage: shapes.py --exe build/release/vorlex [--also NAME=EXE] [--floor EXE] [--runs N] [--dir DIR]
"""

import argparse
import json
import pathlib
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import compare  # noqa: E402  (the input generators)

MIB = 1 << 20
VALUES = ["Widgets runtime", "My", "D290", "29.0"]


def shapes():
    prefix = b"<LIBPREFIX"
    line = b"".join(b"<LIBPREFIX><LIBSUFFIX>a" if k % 2 else b"<DESCRIPTION>" for k in range(5000)) + b"\n"
    return [
        ("ordinary", "64 MiB of ordinary lines", compare.lines_text(64 * MIB, 0.05, 1), VALUES),
        ("x", "64 MiB of x, no line end", b"x" * (64 * MIB), VALUES),
        ("lt", "64 MiB of <", b"<" * (64 * MIB), VALUES),
        ("libprefix", "64 MiB of <LIBPREFIX", prefix * (64 * MIB // len(prefix)), VALUES),
        ("long-value", "a 4,500-byte value in 100,000 placeholders",
         b"{$DESCRIPTION '<DESCRIPTION>'}\n" * 100000, ["d" * 4500] + VALUES[1:]),
        ("line-5000", "5,000 placeholders on a line, 12.75 MB", line * (12750000 // len(line) + 1), VALUES),
    ]


def peak_mib(argv, cwd):
    stats = pathlib.Path(cwd) / "time.txt"
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(stats)] + argv, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL)
    return int(stats.read_text().split()[-1]) / 1024


def median_s(argv, runs, cwd):
    out = pathlib.Path(cwd) / "hyperfine.json"
    subprocess.run(["hyperfine", "-N", "-w", "1", "-r", str(runs), "--export-json", str(out),
                    shlex.join(argv)], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return json.loads(out.read_text())["results"][0]["median"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--also", action="append", default=[], metavar="NAME=EXE")
    parser.add_argument("--floor", help="the streaming floor; by default the one beside the build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default=None)
    options = parser.parse_args()
    exe = str(pathlib.Path(options.exe).resolve())
    floor = str(pathlib.Path(options.floor).resolve()) if options.floor else str(pathlib.Path(exe).parent / "bench" / "vorlex_floor")
    tools = [("vorlex", exe)] + [tuple(a.split("=", 1)) for a in options.also]
    work = pathlib.Path(options.dir or tempfile.mkdtemp(prefix="vorlex-shapes-"))
    work.mkdir(parents=True, exist_ok=True)
    print("%-11s %-9s %10s %9s %12s" % ("shape", "tool", "median s", "peak MiB", "vs ordinary"))
    base = {}
    for name, what, data, values in shapes():
        src = work / (name + ".dpk")
        src.write_bytes(data)
        runs = [(tool, ["taskset", "-c", "0", path, "-t", str(src), "-o", str(work / "out.dpk")]
                 + [a for o, v in zip("dpsv", values) for a in ("-" + o, v)]) for tool, path in tools]
        if "<" not in values[0] and all(len(v) < 100 for v in values):
            runs.append(("floor", ["taskset", "-c", "0", floor, str(src), str(work / "out.dpk")] + values))
        for tool, argv in runs:
            seconds = median_s(argv, options.runs, work)
            peak = peak_mib(argv, work)
            if name == "ordinary":
                base[tool] = seconds
            ratio = "%.2f" % (seconds / base[tool]) if seconds and base.get(tool) else ""
            print("%-11s %-9s %10.3f %9.1f %12s" % (name, tool, seconds, peak, ratio))
        src.unlink()
    print("(%s)" % "; ".join("%s: %s" % (name, what) for name, what, _, _ in shapes()))


if __name__ == "__main__":
    main()
