#!/usr/bin/env python3
"""Makes the plain-text files that the packages give their users.

    user_text.py readme --markdown README.md [--markdown doc/x.md ...] --template T
                        --platform windows --define VERSION=1.0.0 --crlf --out README.txt
    user_text.py copy --crlf IN OUT
    user_text.py debian-changelog --markdown CHANGELOG.md --package vorlex
                                  --maintainer "Name <address>" --out changelog

`readme` fills a plain-text template: a line `@include NAME` takes the Markdown
block between `<!-- shared:NAME -->` and `<!-- /shared -->`, written as plain text
(no Markdown markup, tables laid out in columns, code indented by four spaces), and
`@KEY@` takes a --define, and a line of = or - under a title is made as long as
the title. Inside a block, lines between `<!-- only:PLATFORM -->` and
`<!-- /only -->` are kept for that platform alone. Every line of the result must be
shorter than 80 columns and plain ASCII, so that it reads whole and the same in
Notepad and in a console, whatever their code page.
`copy` copies a text file, with CR LF line ends where asked. `debian-changelog`
writes the releases of a Keep a Changelog file in Debian's changelog format.
"""

import argparse
import datetime
import re
import sys
import textwrap

WIDTH = 79  # columns a line may take: under 80
NBSP = "\u00a0"


class TextError(Exception):
    pass


def shared_blocks(markdown, platform):
    """The named blocks of the Markdown text, with other platforms' lines left out."""
    blocks = {}
    name = None
    lines = []
    keep = True
    for number, line in enumerate(markdown.splitlines(), 1):
        start = re.fullmatch(r"<!-- shared:([\w-]+) -->", line.strip())
        only = re.fullmatch(r"<!-- only:(\w+) -->", line.strip())
        if start:
            if name is not None:
                raise TextError("line %d: block %s opens inside block %s" % (number, start.group(1), name))
            name, lines = start.group(1), []
        elif line.strip() == "<!-- /shared -->":
            if name is None:
                raise TextError("line %d: a block ends that never began" % number)
            if not keep:
                raise TextError("line %d: block %s ends inside an only: part" % (number, name))
            blocks[name] = "\n".join(lines)
            name = None
        elif only:
            keep = only.group(1) == platform
        elif line.strip() == "<!-- /only -->":
            keep = True
        elif name is not None and keep:
            lines.append(line)
    if name is not None:
        raise TextError("block %s never ends" % name)
    return blocks


def inline(text):
    """Markdown's inline markup taken out: code spans, links, emphasis. A part that
    begins "*Windows:*" is the Windows text itself here: the mark goes."""
    text = re.sub(r"^\*(Linux|Windows):\* (.)", lambda m: m.group(2).upper(), text)
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    # A code span is one word to the wrapper: its spaces are no-break spaces until the end.
    text = re.sub(r"`([^`]*)`", lambda m: m.group(1).replace(" ", NBSP), text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    text = re.sub(r"(?<![\w*])\*([^*\s][^*]*)\*(?![\w*])", r"\1", text)
    return text


def wrap(text, first="", rest=""):
    return textwrap.wrap(text, WIDTH - 1, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False) or [first.rstrip()]


def table(rows):
    """A Markdown table laid out in columns, its last column wrapped to the width."""
    cells = [[inline(c.strip()) for c in row.strip().strip("|").split("|")] for row in rows]
    cells = [row for row in cells if not all(re.fullmatch(r":?-+:?", c) for c in row)]
    columns = len(cells[0])
    widths = [max(len(row[i]) for row in cells) for i in range(columns - 1)]
    lead = sum(widths) + 2 * (columns - 1)
    out = []
    for index, row in enumerate(cells):
        head = "".join(c.ljust(w + 2) for c, w in zip(row, widths))
        last = wrap(row[-1], first=head, rest=" " * lead) if lead + len(row[-1]) > WIDTH - 1 else [head + row[-1]]
        out.extend(line.rstrip() for line in last)
        if index == 0:
            out.append("".join(("-" * w).ljust(w + 2) for w in widths) + "-" * min(
                max(len(r[-1]) for r in cells), WIDTH - 1 - lead))
    return out


def plain(markdown):
    """A block of Markdown as plain text."""
    out = []
    lines = markdown.splitlines()
    i = 0

    def blank():
        if out and out[-1] != "":
            out.append("")

    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if not stripped or re.fullmatch(r"<!--.*-->", stripped):
            i += 1
        elif stripped.startswith("```"):
            blank()
            i += 1
            while not lines[i].strip().startswith("```"):
                out.append(("    " + lines[i]).rstrip())
                i += 1
            i += 1
            blank()
        elif stripped.startswith("#"):
            blank()
            level, title = re.fullmatch(r"(#+)\s+(.*)", stripped).groups()
            title = inline(title)
            out.extend([title, ("=" if len(level) <= 2 else "-") * len(title), ""])
            i += 1
        elif stripped.startswith("|"):
            blank()
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                rows.append(lines[i])
                i += 1
            out.extend(table(rows))
            blank()
        else:
            item = re.match(r"(- |\d+\. )", stripped)
            text = [stripped]
            i += 1
            while (i < len(lines) and lines[i].strip() and not re.match(r"(- |\d+\. |```|#|\|)", lines[i].strip())):
                text.append(lines[i].strip())
                i += 1
            if item:
                marker = item.group(1)
                body = inline(" ".join(text)[len(marker):])
                out.extend(wrap(body, first="  " + marker, rest="  " + " " * len(marker)))
            else:
                blank()
                out.extend(wrap(inline(" ".join(text))))
                blank()
    while out and out[-1] == "":
        out.pop()
    return [line.replace(NBSP, " ") for line in out]


def code_blocks(text):
    """The code of a text this makes, as its readers copy it: each run of lines indented
    by four spaces after a blank line, without the indentation."""
    blocks = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith("    ") and (i == 0 or lines[i - 1] == ""):
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or lines[i] == ""):
                block.append(lines[i][4:])
                i += 1
            blocks.append("\n".join(block).strip("\n"))
        else:
            i += 1
    return blocks


def readme(markdowns, template, platform, defines):
    blocks = {}
    for markdown in markdowns:
        for name, block in shared_blocks(markdown, platform).items():
            if name in blocks:
                raise TextError("two blocks are named shared:%s" % name)
            blocks[name] = block
    out = []
    for line in template.splitlines():
        include = re.fullmatch(r"@include ([\w-]+)", line.strip())
        if include:
            name = include.group(1)
            if name not in blocks:
                raise TextError("no Markdown file has a block shared:%s" % name)
            out.extend(plain(blocks[name]))
        else:
            for key, value in defines.items():
                line = line.replace("@%s@" % key, value)
            # An underline is as long as its title, whatever was filled in.
            if re.fullmatch(r"=+|-+", line) and len(line) > 2 and out and out[-1]:
                line = line[0] * len(out[-1])
            out.append(line)
    for number, line in enumerate(out, 1):
        if len(line) > WIDTH:
            raise TextError("line %d is %d columns wide: %s" % (number, len(line), line))
        if "\t" in line:
            raise TextError("line %d holds a tab" % number)
        # ASCII reads the same in every code page a console or an old Notepad uses.
        if not line.isascii():
            raise TextError("line %d holds a character outside ASCII: %s" % (number, line))
        if re.search(r"@\w+@", line):
            raise TextError("line %d: nothing defines %s" % (number, re.search(r"@\w+@", line).group(0)))
    return "\n".join(out).rstrip("\n") + "\n"


def debian_changelog(markdown, package, maintainer):
    """Every release of the changelog, newest first, as Debian's changelog has them."""
    entries = []
    for match in re.finditer(r"^## \[(\d[^\]]*)\] - (\d{4}-\d{2}-\d{2})\n(.*?)(?=^## |^\[|\Z)", markdown,
                             re.M | re.S):
        version, date, body = match.groups()
        lines = ["%s (%s) unstable; urgency=medium" % (package, version), ""]
        kind = None
        items = []
        for line in body.splitlines():
            heading = re.fullmatch(r"### (.*)", line.strip())
            if heading:
                kind = heading.group(1)
            elif line.startswith("- "):
                items.append([kind, line[2:].strip()])
            elif line.startswith("  ") and items:
                items[-1][1] += " " + line.strip()
        for kind, item in items:
            text = inline(item).replace(NBSP, " ")
            lines.extend(wrap("%s: %s" % (kind, text) if kind else text, "  * ", "    "))
        when = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
        lines += ["", " -- %s  %s" % (maintainer, when.strftime("%a, %d %b %Y %H:%M:%S +0000")), ""]
        entries.append("\n".join(lines))
    if not entries:
        raise TextError("the changelog names no release")
    return "\n".join(entries)


def write(path, text, crlf):
    text = text.replace("\r\n", "\n")
    if crlf:
        text = text.replace("\n", "\r\n")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    make = sub.add_parser("readme")
    make.add_argument("--markdown", action="append", required=True)
    make.add_argument("--template", required=True)
    make.add_argument("--platform", required=True)
    make.add_argument("--define", action="append", default=[])
    make.add_argument("--crlf", action="store_true")
    make.add_argument("--out", required=True)
    changelog = sub.add_parser("debian-changelog")
    changelog.add_argument("--markdown", required=True)
    changelog.add_argument("--package", required=True)
    changelog.add_argument("--maintainer", required=True)
    changelog.add_argument("--out", required=True)
    copy = sub.add_parser("copy")
    copy.add_argument("--crlf", action="store_true")
    copy.add_argument("source")
    copy.add_argument("target")
    args = parser.parse_args(argv)
    try:
        if args.command == "readme":
            markdown = []
            for name in args.markdown:
                with open(name, encoding="utf-8") as f:
                    markdown.append(f.read())
            with open(args.template, encoding="utf-8") as f:
                template = f.read()
            defines = dict(d.split("=", 1) for d in args.define)
            write(args.out, readme(markdown, template, args.platform, defines), args.crlf)
        elif args.command == "debian-changelog":
            with open(args.markdown, encoding="utf-8") as f:
                text = debian_changelog(f.read(), args.package, args.maintainer)
            write(args.out, text, False)
        else:
            with open(args.source, encoding="utf-8") as f:
                write(args.target, f.read(), args.crlf)
    except TextError as error:
        print("user_text.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
