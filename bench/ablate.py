#!/usr/bin/env python3
"""Measures what each speed mechanism of vorlex gains: builds vorlex once without each
of them (the plain form in its place), and runs every build side by side with
compare.py on 1, 2 and all processors.

Each variant is a small edit of the committed sources in a scratch worktree; an edit
that no longer applies stops the script, so that a measurement never silently runs
the unchanged code.

Usage: ablate.py [--work DIR] [--runs N] [--cpus 1,2,all] [--only ordinary,...] [--baseline COMMIT]
       ablate.py --check   (only that every edit applies to the working tree; the lint runs it)
"""

import argparse
import concurrent.futures
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# name: what it takes away, and the edits (file, text, replacement) that do it.
VARIANTS = {
    "no-split-fast": ("the save's line rule applied a line at a time even where every line end is a CR LF already",
                      [("lib/TextPipeline.cpp", "split_(std::none_of(", "split_(false && std::none_of(")]),
    "plain-line-scan": ("line ends looked for a byte at a time, not sixteen (SSE2)",
                        [("lib/Lines.h", "#if defined(__SSE2__)", "#if 0")]),
    "plain-part-scan": ("a placeholder's first byte looked for by a compare at every byte, not memchr",
                        [("lib/PartFinder.h", "      anchored_ = std::count(", "      anchored_ = false && std::count(")]),
}


def sh(*argv, cwd=None):
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def build(tree):
    sh("cmake", "--preset", "release", cwd=tree)
    sh("cmake", "--build", "--preset", "release", "--target", "vorlex", cwd=tree)
    # The floor, where the tree has one (an earlier commit may not): the HEAD's is run.
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", "vorlex_floor"], cwd=tree,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return tree / "build" / "release" / "vorlex"


def unapplied(tree):
    """The edits that do not apply to the sources in `tree`: (variant, path)."""
    return [(name, path) for name, (_, edits) in VARIANTS.items() for path, old, _ in edits
            if old not in (pathlib.Path(tree) / path).read_text()]


def prepare(work, name, commit, edits):
    tree = work / name
    if tree.exists():
        sh("git", "worktree", "remove", "--force", str(tree), cwd=ROOT)
    sh("git", "worktree", "add", "--detach", str(tree), commit, cwd=ROOT)
    for path, old, new in edits:
        source = tree / path
        text = source.read_text()
        if old not in text:
            sys.exit("%s: the edit for %s no longer applies to %s" % (name, path, commit))
        source.write_text(text.replace(old, new))
    return build(tree)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", default="/tmp/vorlex-ablate")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--cpus", default="1,2,all")
    parser.add_argument("--only", default="ordinary,dense,one-line,plain,small,dpk-20k")
    parser.add_argument("--baseline", help="also a build of this commit, such as the one before a change")
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--check", action="store_true")
    options = parser.parse_args()
    if options.check:
        for name, path in unapplied(ROOT):
            print("%s: its edit of %s no longer applies" % (name, path))
        sys.exit(1 if unapplied(ROOT) else 0)
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)
    jobs = {"vorlex": ("HEAD", [])}
    jobs.update({name: ("HEAD", edits) for name, (_, edits) in VARIANTS.items()})
    if options.baseline:
        jobs["baseline"] = (options.baseline, [])
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        exes = dict(zip(jobs, pool.map(lambda item: prepare(work, item[0], *item[1]), jobs.items())))
    for name, (what, _) in VARIANTS.items():
        print("%-16s %s" % (name, what))
    argv = [sys.executable, str(ROOT / "bench" / "compare.py"), "--exe", str(exes["vorlex"]), "--cpus", options.cpus,
            "--only", options.only, "--runs", str(options.runs), "--tools", "vorlex,floor,cat,true",
            "--floor", str(exes["vorlex"].parent / "bench" / "vorlex_floor"),
            "--dir", str(work / "compare")]
    argv += ["--also=%s=%s" % (name, exe) for name, exe in exes.items() if name != "vorlex"]
    if options.markdown:
        argv.append("--markdown")
    subprocess.run(argv, check=True)


if __name__ == "__main__":
    main()
