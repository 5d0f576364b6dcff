#!/usr/bin/env python3
"""The maker of the users' plain-text READMEs: what it makes of Markdown, and what
it refuses to make.

Usage: user_text_test.py --source DIR
"""

import argparse
import pathlib
import sys
import unittest

OPTIONS = None
user_text = None

MARKDOWN = """# Title

<!-- shared:intro -->
Vorlex writes `<LIBSUFFIX>` into the [package](#delphi) with **CR LF**.
<!-- /shared -->

Not shared.

<!-- shared:table -->
## Codes

| code | when |
|---|---|
| 0 | `File saved` |
| 1 | a long reason that goes on and on past the end of one line of text, then on |

- *Windows:* a point for Windows.
<!-- only:linux -->
- *Linux:* a point for Linux.
<!-- /only -->

```bat
for %V in (1 2) do vorlex -s %V
```
<!-- /shared -->
"""


def render(template, markdown=MARKDOWN, platform="windows"):
    return user_text.readme([markdown], template, platform, {"VERSION": "1.10.0"})


class UserTextTest(unittest.TestCase):

    def test_markdown_becomes_plain_text(self):
        text = render("@include intro\n\n@include table\n")
        self.assertEqual(text.splitlines(), [
            "Vorlex writes <LIBSUFFIX> into the package with CR LF.",
            "",
            "Codes",
            "=====",
            "",
            "code  when",
            "----  " + "-" * 72,
            "0     File saved",
            "1     a long reason that goes on and on past the end of one line of text, then",
            "      on",
            "",
            "  - A point for Windows.",
            "",
            "    for %V in (1 2) do vorlex -s %V",
        ])

    def test_code_comes_back_as_it_was_written(self):
        text = render("Typed:\n\n@include table\n\nThe end.\n")
        self.assertEqual(user_text.code_blocks(text), ["for %V in (1 2) do vorlex -s %V"])
        self.assertEqual(user_text.code_blocks(text.replace("\n", "\r\n")), ["for %V in (1 2) do vorlex -s %V"])

    def test_each_platform_keeps_its_own_parts(self):
        linux = render("@include table\n", platform="linux")
        self.assertIn("  - A point for Linux.", linux)
        self.assertIn("  - A point for Windows.", linux)  # outside an only: part, for both
        self.assertNotIn("Linux", render("@include table\n"))

    def test_a_title_keeps_its_underline_whatever_is_filled_in(self):
        self.assertEqual(render("Vorlex @VERSION@\n====\n").splitlines(), ["Vorlex 1.10.0", "============="])

    def test_what_it_refuses(self):
        cases = [
            ("a block nobody wrote", "@include nowhere\n", MARKDOWN, "no Markdown file has a block shared:nowhere"),
            ("a line of 80 columns", "x" * 80 + "\n", MARKDOWN, "line 1 is 80 columns wide"),
            ("a tab", "a\tb\n", MARKDOWN, "line 1 holds a tab"),
            ("a character outside ASCII", "caf\u00e9\n", MARKDOWN, "outside ASCII"),
            ("a key nobody defined", "@HOME@\n", MARKDOWN, "nothing defines @HOME@"),
            ("a block that never ends", "", "<!-- shared:x -->\ntext\n", "block x never ends"),
            ("a block inside a block", "", "<!-- shared:x -->\n<!-- shared:y -->\n", "opens inside block x"),
        ]
        for name, template, markdown, message in cases:
            with self.subTest(name):
                with self.assertRaises(user_text.TextError) as caught:
                    render(template, markdown)
                self.assertIn(message, str(caught.exception))

    def test_two_files_cannot_name_one_block_twice(self):
        with self.assertRaises(user_text.TextError):
            user_text.readme([MARKDOWN, MARKDOWN], "", "windows", {})


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    OPTIONS, rest = parser.parse_known_args()
    sys.path.insert(0, str(pathlib.Path(OPTIONS.source) / "packaging"))
    import user_text  # noqa: E402  (found through --source)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
