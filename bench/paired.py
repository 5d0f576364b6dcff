#!/usr/bin/env python3
"""Two builds of vorlex side by side in pairs: run A, run B, then B, A, and so on, each on
the same processor with the output removed before every run, on compare.py's inputs.
Prints each build's median and the median of the pairs' ratios B / A with its quartiles:
a machine whose speed drifts from minute to minute weighs on both runs of a pair alike,
where medians of runs taken one build after the other can differ by a tenth or more.

Usage: paired.py A_EXE B_EXE [--cpu N] [--pairs N] [--only ordinary,...] [--values all|ps]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import compare  # noqa: E402  (the inputs and the values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--cpu", default="5")
    parser.add_argument("--pairs", type=int, default=21)
    parser.add_argument("--only", default="ordinary,dense,one-line,small")
    parser.add_argument("--values", choices=["all", "ps"], default="all",
                        help="the four values, or -p and -s alone")
    options = parser.parse_args()
    values = list(compare.VALUES.values())
    flags = ["-d", values[0], "-p", values[1], "-s", values[2], "-v", values[3]]
    if options.values == "ps":
        flags = flags[2:6]
    work = pathlib.Path(tempfile.mkdtemp(prefix="vorlex-paired-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None))
    out = work / "out.dpk"
    for name, _, data in compare.inputs(False):
        if name not in options.only.split(","):
            continue
        src = work / (name + ".dpk")
        src.write_bytes(data)
        times = {options.a: [], options.b: []}
        for k in range(options.pairs):
            for exe in (options.a, options.b) if k % 2 == 0 else (options.b, options.a):
                out.unlink(missing_ok=True)
                start = time.perf_counter()
                subprocess.run(["taskset", "-c", options.cpu, exe, "-t", str(src), "-o", str(out)] + flags,
                               check=True, stdout=subprocess.DEVNULL)
                times[exe].append(time.perf_counter() - start)
        ratios = sorted(b / a for a, b in zip(times[options.a], times[options.b]))
        print("%-9s A %7.1f ms  B %7.1f ms  B / A %.3f (quartiles %.3f to %.3f)" % (
            name, statistics.median(times[options.a]) * 1e3, statistics.median(times[options.b]) * 1e3,
            statistics.median(ratios), ratios[len(ratios) // 4], ratios[3 * len(ratios) // 4]))
        src.unlink()
    out.unlink(missing_ok=True)
    work.rmdir()


if __name__ == "__main__":
    main()
