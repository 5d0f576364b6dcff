#!/usr/bin/env python3
"""Runs vorlex and the tools its users would otherwise reach for side by side.

Generates the inputs deterministically, checks that every peer writes exactly what
vorlex writes, and prints medians of the wall time (hyperfine), the CPU time (user +
system), ratios and peak memory (GNU time), with every tool run on 1 processor, on 2
and on all of them (taskset). Needs hyperfine, GNU time and taskset (Debian packages
hyperfine, time and util-linux), sed, perl and python3.

Usage: compare.py --exe build/release/vorlex [--cpus 1,2,all] [--only ordinary,small] [--dir DIR]
                  [--runs N] [--rounds N] [--quick] [--markdown]
       compare.py --report DIR/results.json [--markdown]
"""

import argparse
import json
import os
import pathlib
import random
import shlex
import statistics
import subprocess
import sys
import tempfile

MB = 1000 * 1000
VALUES = {"<DESCRIPTION>": "Widgets runtime", "<LIBPREFIX>": "My", "<LIBSUFFIX>": "D290", "<LIBVERSION>": "29.0"}
PLACEHOLDERS = [b"<DESCRIPTION>", b"<libprefix>", b"<LibSuffix>", b"<LIBVERSION>"]
WORDS = [b"package", b"requires", b"contains", b"unit", b"in", b"rtl,", b"vcl,", b"{$R *.res}", b"'Widgets'", b"end."]


def lines_text(size, per_line, seed, short=40, long=120):
    """Lines of `short` to `long` bytes, LF and CR LF mixed; `per_line` placeholders in
    each line when it is 1 or more, or one in every 1/per_line lines when it is less."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        n = rng.randint(short, long)
        line = bytearray()
        while len(line) < n:
            line += rng.choice(WORDS) + b" "
        del line[n:]
        count = int(per_line) if per_line >= 1 else (1 if rng.random() < per_line else 0)
        for _ in range(count):
            at = rng.randrange(len(line) + 1)
            line[at:at] = rng.choice(PLACEHOLDERS)
        out += line + (b"\r\n" if rng.random() < 0.5 else b"\n")
    return bytes(out)


def one_line(size, every, seed):
    """A single line of `size` bytes with a placeholder about every `every` bytes."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += rng.choice(WORDS) + b" "
        if rng.random() < len(WORDS[0]) / every:
            out += rng.choice(PLACEHOLDERS)
    return bytes(out[:size]) + b"\n"


def dpk_template(units):
    """A runtime package template of the usual shape, `units` units in its contains clause."""
    head = ("package <LIBPREFIX>Widgets;\r\n\r\n{$R *.res}\r\n{$IFDEF IMPLICITBUILDING This IFDEF should not be used "
            "by users}\r\n{$ALIGN 8}\r\n{$ASSERTIONS ON}\r\n{$BOOLEVAL OFF}\r\n{$DEBUGINFO OFF}\r\n"
            "{$EXTENDEDSYNTAX ON}\r\n{$IMPORTEDDATA ON}\r\n{$IOCHECKS ON}\r\n{$LOCALSYMBOLS ON}\r\n"
            "{$LONGSTRINGS ON}\r\n{$OPENSTRINGS ON}\r\n{$OPTIMIZATION OFF}\r\n{$OVERFLOWCHECKS OFF}\r\n"
            "{$RANGECHECKS OFF}\r\n{$REFERENCEINFO ON}\r\n{$SAFEDIVIDE OFF}\r\n{$STACKFRAMES ON}\r\n"
            "{$TYPEDADDRESS OFF}\r\n{$VARSTRINGCHECKS ON}\r\n{$WRITEABLECONST OFF}\r\n{$MINENUMSIZE 1}\r\n"
            "{$IMAGEBASE $400000}\r\n{$DEFINE DEBUG}\r\n{$ENDIF IMPLICITBUILDING}\r\n"
            "{$DESCRIPTION '<DESCRIPTION>'}\r\n{$LIBSUFFIX '<LIBSUFFIX>'}\r\n{$LIBVERSION '<LIBVERSION>'}\r\n"
            "{$RUNONLY}\r\n{$IMPLICITBUILD OFF}\r\n\r\nrequires\r\n  rtl,\r\n  vcl;\r\n\r\ncontains\r\n")
    names = ["Widgets.Unit%02d" % k for k in range(units)]
    body = ",\r\n".join("  %s in '..\\..\\Source\\%s.pas'" % (n, n) for n in names)
    return (head + body + ";\r\n\r\nend.\r\n").encode()


def inputs(quick):
    scale = 10 if quick else 1
    return [
        ("ordinary", "100 MB of ordinary lines, a placeholder in 1 line in 20", lines_text(100 * MB // scale, 0.05, 1)),
        ("dense", "50 MB, several placeholders on every line", lines_text(50 * MB // scale, 3, 2)),
        ("one-line", "one 50 MB line, sparse placeholders", one_line(50 * MB // scale, 2000, 3)),
        ("plain", "100 MB without any placeholder", lines_text(100 * MB // scale, 0, 4)),
        ("small", "a typical 2-3 KB DPK template", dpk_template(34)),
        ("dpk-20k", "a large DPK template of 20 KB", dpk_template(320)),
        ("lines-10", "10 MB of ordinary lines (growth)", lines_text(10 * MB // scale, 0.05, 5)),
        ("line-10", "one 10 MB line (growth)", one_line(10 * MB // scale, 2000, 6)),
        ("line-100", "one 100 MB line (growth)", one_line(100 * MB // scale, 2000, 7)),
    ]


def commands(exe, src, out, floor=None):
    """Each tool's argument list, and the file its standard output goes to (None: discarded)."""
    sed_script = "; ".join("s/%s/%s/gI" % (k, v) for k, v in VALUES.items()) + r"; s/\r$//; s/$/\r/"
    perl_script = ("s/\\r?\\n\\z//; " + "; ".join("s/%s/%s/gi" % (k, v) for k, v in VALUES.items())
                   + '; $_ .= "\\r\\n"')
    py_script = ("import re,sys;t=open(sys.argv[1],'rb').read().replace(b'\\r\\n',b'\\n');"
                 + "".join("t=re.sub(rb'(?i)%s',b'%s',t);" % (k, v) for k, v in VALUES.items())
                 + "t=t[:-1] if t.endswith(b'\\n') else t;"
                 + "open(sys.argv[2],'wb').write(b'\\r\\n'.join(t.split(b'\\n'))+b'\\r\\n')")
    values = [a for o, v in zip("dpsv", VALUES.values()) for a in ("-" + o, v)]
    return {
        "vorlex": ([exe, "-t", src, "-o", out] + values, None),
        "sed": (["sed", "-e", sed_script, src], out),
        "perl": (["perl", "-pe", perl_script, src], out),
        "python": (["python3", "-c", py_script, src, out], None),
        "cat": (["cat", src], out),
        "floor": ([floor, src, out] + list(VALUES.values()), None),
        "true": (["/bin/true"], None),
    }


def pinned(command, cpus):
    """The command on `cpus` processors ("1", "2", ...) through taskset, or on all ("all")."""
    argv, output = command
    if cpus == "all":
        return command
    count = int(cpus)
    if count > os.cpu_count():
        sys.exit("this machine has only %d processors" % os.cpu_count())
    return (["taskset", "-c", ",".join(str(k) for k in range(count))] + argv, output)


def run(command):
    argv, output = command
    with open(output or os.devnull, "wb") as sink:
        subprocess.run(argv, check=True, stdout=sink)


def run_times(command, runs, workdir, out):
    """The wall times of `runs` runs of the command, after one run to warm up, and their
    mean CPU time (user + system; hyperfine gives no CPU time per run)."""
    argv, output = command
    report = workdir / "hyperfine.json"
    # No shell between hyperfine and the tool: for the small template, a shell's own
    # start would cost more than the work being measured. The output is removed before
    # every run, so that no tool pays for dropping the one before.
    subprocess.run(["hyperfine", "--style", "none", "--warmup", "1", "--runs", str(runs), "-N",
                    "--prepare", shlex.join(["rm", "-f", out]), "--output", output or "null",
                    "--export-json", str(report), shlex.join(argv)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = json.loads(report.read_text())["results"][0]
    return result["times"], result["user"] + result["system"]


def peak_mb(command, workdir):
    argv, output = command
    stats = workdir / "time.txt"
    with open(output or os.devnull, "wb") as sink:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(stats)] + argv, check=True, stdout=sink)
    return int(stats.read_text().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe")
    parser.add_argument("--floor", help="the streaming floor (bench/vorlex_floor); by default the one beside the build"
                        " of --exe, where there is one")
    parser.add_argument("--report", metavar="JSON", help="print the tables of an earlier run's results.json")
    parser.add_argument("--dir", default=None)
    parser.add_argument("--cpus", default="1,2,all",
                        help="processor counts to run every tool on, side by side (taskset; 'all' for no limit)")
    parser.add_argument("--only", help="the inputs to measure, by name, comma-separated (default: all)")
    parser.add_argument("--tools", help="the tools to run, comma-separated (default: vorlex and every peer)")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=EXE",
                        help="another vorlex build to run beside the others, such as one without a mechanism")
    parser.add_argument("--runs", type=int, default=9, help="runs of each tool on each input")
    parser.add_argument("--rounds", type=int, default=3, help="turns the tools take, sharing out the runs")
    parser.add_argument("--quick", action="store_true", help="inputs a tenth of the size")
    parser.add_argument("--markdown", action="store_true", help="also print the tables in Markdown")
    options = parser.parse_args()
    if options.report:
        return report(json.loads(pathlib.Path(options.report).read_text()), options.markdown)
    if not options.exe:
        parser.error("--exe is needed to measure")
    exe = str(pathlib.Path(options.exe).resolve())
    floor = options.floor or str(pathlib.Path(exe).parent / "bench" / "vorlex_floor")
    peers = ["sed", "perl", "python", "cat", "true"] + (["floor"] if os.access(floor, os.X_OK) else [])
    work = pathlib.Path(options.dir or tempfile.mkdtemp(prefix="vorlex-compare-"))
    work.mkdir(parents=True, exist_ok=True)
    cpu_settings = options.cpus.split(",")
    only = options.only.split(",") if options.only else None
    variants = dict(also.split("=", 1) for also in options.also)
    chosen = options.tools.split(",") if options.tools else None

    results = {cpus: {} for cpus in cpu_settings}
    if chosen or variants:
        results["tools"] = [t for t in ["vorlex"] + list(variants) + peers
                            if not chosen or t in chosen or t == "vorlex" or t in variants]
    print("%-10s %-4s %-9s %10s %8s %12s %10s" % ("input", "cpus", "tool", "median s", "cpu s", "vs vorlex",
                                                  "peak MB"))
    for name, what, data in inputs(options.quick):
        if only and name not in only:
            continue
        src = work / (name + ".dpk")
        src.write_bytes(data)
        cmds = commands(exe, str(src), str(work / "out.dpk"), floor)
        for variant, variant_exe in variants.items():
            cmds[variant] = commands(str(pathlib.Path(variant_exe).resolve()), str(src), str(work / "out.dpk"))["vorlex"]
        cmds_vorlex = ["vorlex"] + list(variants)  # always run: the others are measured against them
        run(cmds["vorlex"])
        expected = (work / "out.dpk").read_bytes()
        tools = [tool for tool in ["vorlex"] + list(variants) + peers
                 if (tool != "true" or name == "small") and (not chosen or tool in chosen or tool in cmds_vorlex)]
        for tool in tools:
            if tool not in ("cat", "true"):
                run(cmds[tool])
                if (work / "out.dpk").read_bytes() != expected:
                    sys.exit("%s wrote something else than vorlex for %s" % (tool, name))
        # A run of a millisecond needs many of them for a steady median. The tools take
        # turns, a few runs at a time, so that a machine that drifts from minute to minute
        # weighs on all of them alike; so do the processor counts.
        runs = options.runs if len(data) > MB else max(options.runs, 200)
        per_round = -(-runs // options.rounds)
        times = {(cpus, tool): [] for cpus in cpu_settings for tool in tools}
        cpu_time = {key: [] for key in times}
        for _ in range(options.rounds):
            for cpus in cpu_settings:
                for tool in tools:
                    wall, cpu = run_times(pinned(cmds[tool], cpus), per_round, work, str(work / "out.dpk"))
                    times[(cpus, tool)] += wall
                    cpu_time[(cpus, tool)].append(cpu)
        for cpus in cpu_settings:
            row = {tool: (statistics.median(times[(cpus, tool)]), peak_mb(pinned(cmds[tool], cpus), work),
                          statistics.mean(cpu_time[(cpus, tool)])) for tool in tools}
            results[cpus][name] = {"what": what, "size": len(data), "times": row}
            for tool, (seconds, peak, cpu) in row.items():
                print("%-10s %-4s %-9s %10.4f %8.4f %12s %10.1f" % (name, cpus, tool, seconds, cpu,
                                                                    "%.2fx" % (seconds / row["vorlex"][0]), peak))
        src.unlink()

    (work / "results.json").write_text(json.dumps(results, indent=1))
    report(results, options.markdown)


def goals_of(results, cpus):
    """Each goal on one processor count's results: its label, the measured ratio, the
    goal, and whether that is a floor (True), a ceiling (False) or a ceiling to come
    about to (None). On 1 and 2 processors the goals of a small machine hold; on all of
    them those of a large one. A goal whose inputs were not measured is left out."""
    def t(name, tool):
        return results[name]["times"][tool][0]

    def cpu(name, tool):
        return results[name]["times"][tool][2]

    def peak_ratio(name):
        return results[name]["times"]["vorlex"][1] * 1024 * 1024 / results[name]["size"]

    peers = ("sed", "perl", "python")
    largest = [n for n in ("ordinary", "dense", "one-line", "plain", "line-100") if n in results]
    few = cpus != "all"
    goals = [
        (("ordinary",), "ordinary: sed / vorlex >= 4", lambda: t("ordinary", "sed") / t("ordinary", "vorlex"), 4, True),
        (("ordinary",), "ordinary: vorlex / cat <= 5 (on all: 10)",
         lambda: t("ordinary", "vorlex") / t("ordinary", "cat"), 5 if few else 10, False),
        (("dense",), "dense: fastest peer / vorlex >= 6",
         lambda: min(t("dense", p) for p in peers) / t("dense", "vorlex"), 6, True),
        (("one-line",), "one-line: perl / vorlex >= 2.5", lambda: t("one-line", "perl") / t("one-line", "vorlex"),
         2.5, True),
        (("ordinary",), "ordinary: CPU time vorlex / sed <= 0.3",
         lambda: cpu("ordinary", "vorlex") / cpu("ordinary", "sed"), 0.3, False),
        (tuple(largest) or ("none",), "peak memory / input <= 2 (largest)",
         lambda: max(peak_ratio(n) for n in largest), 2, False),
        (("small",), "small: vorlex / true <= 1.3", lambda: t("small", "vorlex") / t("small", "true"), 1.3, False),
        (("plain",), "plain: vorlex / cat <= 6", lambda: t("plain", "vorlex") / t("plain", "cat"), 6, False),
        (("small",), "small: vorlex / sed <= 1", lambda: t("small", "vorlex") / t("small", "sed"), 1, False),
        (("ordinary", "lines-10"), "lines 10 -> 100 MB: about 10x at most",
         lambda: t("ordinary", "vorlex") / t("lines-10", "vorlex"), 10, None),
        (("line-10", "line-100"), "line 10 -> 100 MB: about 10x at most",
         lambda: t("line-100", "vorlex") / t("line-10", "vorlex"), 10, None),
    ]
    # Within 1.3 times the streaming floor on the large inputs, within 1.2 times cat on
    # the DPKs of every day.
    for name in ("ordinary", "dense", "one-line"):
        if name in results and "floor" in results[name]["times"]:
            goals.append(((name,), "%s: vorlex / floor <= 1.3" % name,
                          lambda name=name: t(name, "vorlex") / t(name, "floor"), 1.3, False))
    for name in ("small", "dpk-20k"):
        goals.append(((name,), "%s: vorlex / cat <= 1.2" % name, lambda name=name: t(name, "vorlex") / t(name, "cat"),
                      1.2, False))
    return [(label, value(), goal, at_least) for needs, label, value, goal, at_least in goals
            if all(n in results for n in needs)]


def report(results, markdown):
    tools = results.pop("tools", None)
    settings = list(results)
    if tools and not all(t in tools for t in ("sed", "perl", "python", "cat")):
        return print_times(results, tools)
    goals = {cpus: goals_of(results[cpus], cpus) for cpus in settings}
    print()
    print("%-40s" % "goal" + "".join("%16s" % ("cpus " + cpus) for cpus in settings))
    for k, (label, _, _, _) in enumerate(goals[settings[0]]):
        cells = []
        for cpus in settings:
            _, value, goal, at_least = goals[cpus][k]
            cells.append("%16s" % ("%.2f %s" % (value, "yes" if goal_met(value, goal, at_least) else "NO")))
        print("%-40s" % label + "".join(cells))
    if markdown:
        print_markdown(results, goals)


def print_times(results, tools):
    """The medians alone, in Markdown, each also as a multiple of vorlex's: where not
    every peer ran, no goal can be told."""
    settings = list(results)
    print()
    print("| input | tool | " + " | ".join("%s cpu%s" % (c, "" if c == "1" else "s") for c in settings) + " |")
    print("|---|---|" + "---:|" * len(settings))
    for name in results[settings[0]]:
        for tool in tools:
            if tool not in results[settings[0]][name]["times"]:
                continue
            cells = ["%.1f ms (%.2fx)" % (results[c][name]["times"][tool][0] * 1000,
                                          results[c][name]["times"][tool][0] / results[c][name]["times"]["vorlex"][0])
                     for c in settings]
            print("| %s | %s | %s |" % (name, tool, " | ".join(cells)))


def goal_met(value, goal, at_least):
    """At least the goal, at most it, or (for growth) at most 30 % above it. Cost that
    grows no faster than the input meets the growth goal: ten times the input may cost
    less than ten times as much, where fixed costs (starting the process) weigh more
    on the smaller run."""
    if at_least is None:
        return value <= 1.3 * goal
    return value >= goal if at_least else value <= goal


def print_markdown(results, goals):
    tools = ("vorlex", "sed", "perl", "python", "cat", "true")
    settings = list(results)
    for cpus in settings:
        print()
        print("On %s:" % ("all processors" if cpus == "all" else "%s processor%s" % (cpus, "" if cpus == "1" else "s")))
        print()
        print("| input | " + " | ".join(tools) + " | vorlex CPU | sed CPU | vorlex peak |")
        print("|---|" + "---:|" * (len(tools) + 3))
        for name, result in results[cpus].items():
            times = result["times"]
            cells = ["%.1f ms" % (times[tool][0] * 1000) if tool in times else "" for tool in tools]
            cpu_cells = ["%.1f ms" % (times[tool][2] * 1000) for tool in ("vorlex", "sed")]
            print("| %s | %s | %s | %.0f MB |" % (result["what"], " | ".join(cells), " | ".join(cpu_cells),
                                                  times["vorlex"][1]))
    print()
    print("| goal | " + " | ".join("%s cpu%s" % (c, "" if c == "1" else "s") for c in settings) + " |")
    print("|---|" + "---:|" * len(settings))
    for k, (label, _, _, _) in enumerate(goals[settings[0]]):
        cells = []
        for cpus in settings:
            _, value, goal, at_least = goals[cpus][k]
            cells.append("%.2f %s" % (value, "yes" if goal_met(value, goal, at_least) else "**no**"))
        print("| %s | %s |" % (label, " | ".join(cells)))


if __name__ == "__main__":
    main()
