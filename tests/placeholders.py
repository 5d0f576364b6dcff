"""The generator's placeholders as its own table, kPlaceholders in app/App.cpp, says them:
every test that needs the list of placeholders, their options or their help takes it
from here, so that a row added there is a row everywhere."""

import collections
import pathlib
import re
import sys

APP = pathlib.Path(__file__).resolve().parents[1] / "app" / "App.cpp"

Placeholder = collections.namedtuple("Placeholder", "short long what text")

ROW = re.compile(r'\{"(\w)", "([\w-]+)", "([^"]+)", "(<\w+>)", &TAppParams::\w+\}')


def _rows():
    source = APP.read_text(encoding="utf-8")
    table = source[source.index("kPlaceholders[] = {"):]
    table = table[:table.index("};")]
    rows = [Placeholder(*m.groups()) for m in ROW.finditer(table)]
    if not rows:
        raise RuntimeError("no rows found in kPlaceholders of %s" % APP)
    return tuple(rows)


PLACEHOLDERS = _rows()


def help_lines(column, width):
    """Each placeholder's option as the help lays it out: its names padded to `column`,
    then its description with its colour tag, wrapped at the last space that keeps a
    line within `width`, continuation lines indented to the column."""
    lines = []
    for p in PLACEHOLDERS:
        text = ("%s. All instances of the text <color=yellow>%s</color> in the template file will be replaced "
                "by the string specified in this option." % (p.what, p.text))
        first = True
        room = width - column
        while text:
            take = len(text)
            if len(text) > room:
                take = text.rfind(" ", 0, room) + 1 or room
            piece, text = text[:take], text[take:]
            head = ("  -%s, --%s=STR" % (p.short, p.long)).ljust(column) if first else " " * column
            lines.append(head + (piece if first else piece.strip()))
            first = False
    return lines


# The help's own names column holds these two options as well.
OTHER_NAMES = ["-t, --template-file=FILE", "-o, --output-file=FILE"]
YELLOW, RESET = "\x1b[93m", "\x1b[0m"


def fill_golden(text, colors):
    """A golden help text with its placeholders' parts filled in: "{placeholder values}"
    as the usage line names them, and the line "{placeholder options}" as the options
    they are, in colour (as a terminal gets the help) where asked."""
    names = OTHER_NAMES + ["-%s, --%s=STR" % (p.short, p.long) for p in PLACEHOLDERS]
    lines = []
    for line in help_lines(2 + max(len(n) for n in names) + 2, 120):
        tagged = "<color=" in line
        line = line.replace("<color=yellow>", YELLOW if colors else "").replace("</color>", RESET if colors else "")
        # The tag writer restores the defaults once more when a tagged line is used up.
        lines.append(line + (RESET if colors and tagged else "") + "\r\n")
    text = text.replace("{placeholder options}\r\n", "".join(lines))
    return text.replace("{placeholder values}", "".join(" [-%s=STR]" % p.short for p in PLACEHOLDERS))


if __name__ == "__main__":
    # placeholders.py GOLDEN OUT: the golden file filled in, for the unit tests.
    golden = pathlib.Path(sys.argv[1])
    filled = fill_golden(golden.read_bytes().decode("ascii"), "colors" in golden.name)
    pathlib.Path(sys.argv[2]).write_bytes(filled.encode("ascii"))
