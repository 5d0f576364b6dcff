#!/usr/bin/env python3
"""Measures two moments of a run that timing once decided: what a template written just
before the run costs, and how long the new file stands named beside the output before
it takes the output's place (the one moment at which SIGKILL can leave it).

- fresh: a 20 KB DPK template, touched before every run (hyperfine --prepare) and left
  old, median wall times side by side and their ratio.
- window: outputs of several sizes saved over an old output of the same size, under
  strace; the time from entering linkat to leaving the rename, and the rename alone.

One or more executables, so that two builds can be compared in one run. This is a
measurement, not a test. Needs hyperfine and strace (Debian packages of those names).

Usage: save_moments.py --exe build/release/vorlex [--exe OTHER] [--runs 40] [--sizes 1,18,32]
"""

import argparse
import json
import pathlib
import random
import re
import statistics
import subprocess
import sys
import tempfile

MB = 1000 * 1000


def dpk_template(size):
    rng = random.Random(1)
    lines = [b"package <LIBPREFIX>Widgets;", b"{$LIBSUFFIX '<LIBSUFFIX>'}", b"contains"]
    while sum(len(line) + 2 for line in lines) < size:
        k = rng.randint(1, 999)
        lines.append(b"  Unit%d in 'src\\Unit%d.pas'," % (k, k))
    return b"\r\n".join(lines + [b"end.", b""])


def median_ms(exe, work, prepare, runs):
    out = work / "hyperfine.json"
    command = ["hyperfine", "-N", "-w", "5", "-r", str(runs), "--export-json", str(out)]
    if prepare:
        command += ["--prepare", prepare]
    subprocess.run(command + ["%s -t tpl.dpk -o out.dpk -p My -s 290" % exe], cwd=work, check=True,
                   capture_output=True)
    return statistics.median(json.loads(out.read_text())["results"][0]["times"]) * 1000


def fresh(exes, work, runs):
    (work / "tpl.dpk").write_bytes(dpk_template(20000))
    print("| vorlex | old template | touched before each run | ratio |")
    print("|---|---:|---:|---:|")
    for exe in exes:
        subprocess.run(["touch", "-d", "2020-01-01", "tpl.dpk"], cwd=work, check=True)
        old = median_ms(exe, work, None, runs)
        touched = median_ms(exe, work, "touch tpl.dpk", runs)
        print("| %s | %.2f ms | %.2f ms | %.2f |" % (exe, old, touched, touched / old))


STRACE_LINE = re.compile(r"^(?:\d+ +)?(\d+\.\d+) (\w+)\(.*= (-?\d+).*<(\d+\.\d+)>$")


def window(exes, work, sizes, rounds):
    print()
    print("| vorlex | output | named, median | named, max | the rename alone, median |")
    print("|---|---:|---:|---:|---:|")
    for exe in exes:
        for megabytes in sizes:
            (work / "big.dpk").write_bytes((b"x" * 63 + b"\n") * (megabytes * MB // 64))
            named, renames = [], []
            for _ in range(rounds):
                subprocess.run([exe, "-t", "big.dpk", "-o", "out.dpk"], cwd=work, check=True, capture_output=True)
                trace = work / "trace.txt"
                subprocess.run(["strace", "-f", "--seccomp-bpf", "-ttt", "-T", "-o", str(trace), "-e", "trace=linkat,renameat,renameat2",
                                exe, "-t", "big.dpk", "-o", "out.dpk"], cwd=work, check=True, capture_output=True)
                calls = [STRACE_LINE.match(line) for line in trace.read_text().splitlines()]
                calls = [(m.group(2), float(m.group(1)), float(m.group(4))) for m in calls if m]
                link = next(start for name, start, _ in calls if name == "linkat")
                name, start, took = next(c for c in calls if c[0].startswith("rename"))
                named.append(start + took - link)
                renames.append(took)
            print("| %s | %d MB | %.3f ms | %.3f ms | %.3f ms |" % (exe, megabytes, statistics.median(named) * 1000,
                                                                   max(named) * 1000, statistics.median(renames) * 1000))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", action="append", required=True)
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--sizes", default="1,18,32")
    parser.add_argument("--dir")
    options = parser.parse_args()
    exes = [str(pathlib.Path(exe).resolve()) for exe in options.exe]
    with tempfile.TemporaryDirectory(prefix="vorlex-moments-", dir=options.dir) as work:
        fresh(exes, pathlib.Path(work), options.runs)
        window(exes, pathlib.Path(work), [int(s) for s in options.sizes.split(",")], options.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
