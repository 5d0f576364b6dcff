#!/usr/bin/env python3
"""Runs vorlex on inputs of extreme size and reports time, peak memory and outcome.

Cases: a 10 MB argument, a template of one 100 MB line, a template of 10
million empty lines. Each must either work or fail with a clear message, and
stay within bounded memory. This is a measurement, not a test: it prints a
table and exits 0 unless a run crashed.

Needs GNU time (/usr/bin/time, Debian package time) for the peak memory.

Usage: extreme_sizes.py --exe build/default/vorlex [--dir /tmp/vorlex-bench]
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

MB = 1000 * 1000


def run(exe, args, cwd):
    """Runs vorlex once under GNU time, whose own small child gives a true peak."""
    stats = pathlib.Path(cwd) / "time.txt"
    try:
        proc = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", str(stats), exe] + args,
                              cwd=cwd, capture_output=True)
    except OSError as e:  # the system refused to start it
        return None, ["not started: %s" % e], 0.0, 0.0
    out = proc.stdout.decode("latin-1").strip().splitlines()[:2]
    fields = stats.read_text().split()
    if len(fields) < 2 or proc.returncode == 127:
        return None, ["not started: " + (proc.stderr.decode(errors="replace").strip() or "?")], 0.0, 0.0
    elapsed, peak_kib = float(fields[-2]), int(fields[-1])
    return proc.returncode, out, elapsed, peak_kib / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--dir", default=None)
    options = parser.parse_args()
    exe = str(pathlib.Path(options.exe).resolve())
    work = pathlib.Path(options.dir or tempfile.mkdtemp(prefix="vorlex-extreme-"))
    work.mkdir(parents=True, exist_ok=True)

    small = work / "small.dpk"
    small.write_bytes(b"{$DESCRIPTION '<DESCRIPTION>'}\r\n")
    one_line = work / "one-line.dpk"
    with open(one_line, "wb") as f:
        chunk = (b"x" * 999 + b"<LIBPREFIX>" * 1)[:1000]
        for _ in range(100 * MB // len(chunk)):
            f.write(chunk)
    empty_lines = work / "empty-lines.dpk"
    with open(empty_lines, "wb") as f:
        f.write(b"\n" * (10 * MB))

    cases = [
        ("10 MB argument (-d)", ["-t", str(small), "-o", str(work / "o1.dpk"), "-d", "d" * (10 * MB)], 10 * MB),
        ("100 kB argument (-d)", ["-t", str(small), "-o", str(work / "o2.dpk"), "-d", "d" * 100000], 100000),
        ("one 100 MB line", ["-t", str(one_line), "-o", str(work / "o3.dpk"), "-p", "P"], 100 * MB),
        ("10 M empty lines", ["-t", str(empty_lines), "-o", str(work / "o4.dpk")], 10 * MB),
    ]
    print("%-22s %8s %10s %12s  %s" % ("case", "exit", "time s", "peak MB", "output"))
    crashed = False
    for name, args, size in cases:
        code, out, elapsed, peak = run(exe, args, str(work))
        crashed = crashed or (code is not None and code < 0)
        if code is None:
            print("%-22s %8s %10s %12s  %s" % (name, "-", "-", "-", " | ".join(out)[:100]))
            continue
        print("%-22s %8s %10.2f %12.1f  %s" % (name, code, elapsed, peak, " | ".join(out)[:100]))
        print("%-22s %8s %10s %12s  (peak %.1f x the input)" % ("", "", "", "", peak * 1024 * 1024 / size))
    for p in list(work.glob("o*.dpk")) + [work / "time.txt"]:
        if p.exists():
            p.unlink()
    return 1 if crashed else 0


if __name__ == "__main__":
    sys.exit(main())
