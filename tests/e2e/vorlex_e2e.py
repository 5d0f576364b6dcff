#!/usr/bin/env python3
"""End-to-end tests of the vorlex executable.

Each test runs the real program as a user would: in a fresh working
directory, with real arguments and files, and checks the exact bytes on
standard output, the exit code and the files written.

Usage: vorlex_e2e.py --exe PATH [--emulator CMD] [--author TEXT] [--home-page URL] [unittest args]
"""

import argparse
import json
import os
import pathlib
import random
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "dpk-real"

# Filled in from the command line before the tests run.
EXE = None
AUTHOR = "The Vorlex authors"
HOME_PAGE = "https://vorlex.example.org/"
EXE_NAME = "vorlex"
OS_SHORT = "Linux"
VERSION = "1.0"  # major.minor, from --version: the project's own
# A checker that every run goes through, such as valgrind; from VORLEX_E2E_WRAPPER.
# Found on PATH now, since some tests run vorlex with a PATH of their own.
WRAPPER = shlex.split(os.environ.get("VORLEX_E2E_WRAPPER", ""))
if WRAPPER:
    WRAPPER[0] = shutil.which(WRAPPER[0]) or WRAPPER[0]
EMULATOR = []  # from --emulator
RAW_LAUNCHER = None  # from --raw-launcher: starts the Windows build with a raw command line
FILE_HOLDER = None  # from --file-holder: holds a file open as another Windows program would
TIMER_SAVE = None  # from --timer-save: a program on the library with a timer of its own (POSIX)



# --- Where the platforms differ -----------------------------------------------------
# The Windows build runs under Wine, which shows the Linux file system as drive Z:.

def exe_from_argv():
    for i, arg in enumerate(sys.argv):
        if arg.startswith("--exe="):
            return arg.split("=", 1)[1]
        if arg == "--exe" and i + 1 < len(sys.argv):
            return sys.argv[i + 1]
    return ""


# Known before the test classes are made, so that their skips can be decided.
WINDOWS = exe_from_argv().lower().endswith(".exe")


def shown(path):
    """A path as the program under test names it."""
    if not WINDOWS:
        return str(path)
    return "Z:" + os.path.abspath(str(path)).replace("/", "\\")


def posix_only(reason):
    """Skips a test of a POSIX matter when the Windows build is under test."""
    return unittest.skipIf(WINDOWS, "Windows build: " + reason)


# --- What the program shows ------------------------------------------------------
# Every expected text is built here, in one place.

def crlf_lines(*lines):
    """Each line followed by CR LF, as the display writes a text block."""
    return "".join(line + "\r\n" for line in lines)


# Colours as a terminal receives them: ANSI SGR sequences.
def sgr(code):
    return "\x1b[%dm" % code


RESET = sgr(0)
CYAN, YELLOW = 96, 93
WHITE, DARK_RED_BG = 97, 41
GREEN, BLACK_BG = 92, 40


def tag(run, code, colors):
    """A colour-tagged run as the tag writer shows it; redirected, only the run remains."""
    return sgr(code) + run + RESET if colors else run


def tagged_line_end(colors):
    """The tag writer restores the defaults once more when a tagged line is used up."""
    return RESET if colors else ""


def golden(name):
    """A golden output kept in golden/, with the build's names and the placeholders'
    options filled in (in colour for a file whose name says so)."""
    text = (HERE / "golden" / name).read_bytes().decode("ascii")
    for key, value in (("{exe}", EXE_NAME), ("{os}", OS_SHORT), ("{author}", AUTHOR),
                       ("{home}", HOME_PAGE), ("{esc}", "\x1b"),
                       ("{version}", VERSION)):
        text = text.replace(key, value)
    return placeholders.fill_golden(text, "colors" in name)


def banner():
    return crlf_lines(
        "Vorlex %s [%s 64-bit] (2019.05.31)" % (VERSION, OS_SHORT),
        "Generates Delphi package files (DPK) based on the given template file.",
        "%s, %s" % (AUTHOR, HOME_PAGE))


def usage(colors=False):
    return crlf_lines(
        "",
        "Usage: %s -t=FILE -o=FILE%s [-h] [-V] [--home]"
        % (EXE_NAME, "".join(" [-%s=STR]" % p.short for p in placeholders.PLACEHOLDERS)),
        "",
        "Mandatory arguments to long options are mandatory for short options too.",
        "Options are %s. Options in square brackets are optional.%s"
        % (tag("case-sensitive", CYAN, colors), tagged_line_end(colors)))


def try_help():
    return crlf_lines("", 'Try "%s --help" for more info.' % EXE_NAME)


def help_text(colors=False):
    return golden("help-colors.txt" if colors else "help.txt")


def short_usage(message, colors=False):
    """A validation failure: the message, then Usage and TryHelp."""
    return message + "\r\n" + usage(colors) + try_help()


def error_lines(text, colors=False):
    """DisplayError: each line in white on dark red, its line end in the default colours."""
    if not colors:
        return text + "\r\n"
    return "".join(sgr(WHITE) + sgr(DARK_RED_BG) + line + RESET + "\r\n" for line in text.split("\r\n"))


def saved(path=None, colors=False, text=None):
    """The line that tells where the output was saved: `path` as the program names it,
    or the name as `text` shows it already (quoted for a terminal, say)."""
    text = shown(path) if text is None else text
    return "File saved: %s\r\n" % (sgr(GREEN) + sgr(BLACK_BG) + text + RESET if colors else text)


# The system's reasons: the C library's on Linux, Windows' own for the code that the
# failing call gave (in Wine's English under the tests' locale) on Windows. A file where
# a folder must be made: the folder's making fails as "already exists"; a failed write
# of a disk that Wine sees fail with EIO: "not ready".
WINDOWS_REASONS = {
    "Not a directory": "File already exists",
    "No such file or directory": "File not found",
    "Input/output error": "Not ready",
    "No space left on device": "Disk full",
    "Permission denied": "Access denied",
}


def reason(posix):
    """The reason that the system under test gives where Linux gives `posix`."""
    return WINDOWS_REASONS[posix] if WINDOWS else posix


NOT_A_DIRECTORY = reason("Not a directory")


def no_output_dir(path, reason, colors=False):
    """The output folder could not be made: the message and the system's reason."""
    return error_lines('Cannot create output directory "%s"\r\nError: %s' % (shown(path), reason), colors)


# Why a folder's name is no output, on every system.
FOLDER_NOT_FILE = "the name is a folder's, not a file's"


def save_failed(path, reason, colors=False):
    return ('An error occurred while saving the output file "%s"\r\n' % shown(path)
            + error_lines("Error: %s" % reason, colors))


# --- A model of the generator's text handling, as the test oracle ---------------
# The corpus validator holds the model; the tests use the same one.

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(CORPUS))
sys.path.insert(0, str(HERE.parent))
import placeholders  # noqa: E402  (the generator's own table of them)
from check_corpus import read_lines, replace_all_ci, split_text  # noqa: E402

PLACEHOLDERS = tuple(p.text.encode() for p in placeholders.PLACEHOLDERS)


def model_output(template, values):
    """values: four byte strings for description, prefix, suffix, version."""
    text = b"\r\n".join(read_lines(template))
    for placeholder, value in zip(PLACEHOLDERS, values):
        text = replace_all_ci(text, placeholder, value)
    return b"".join(line + b"\r\n" for line in split_text(text))


# --- Running the program -----------------------------------------------------------

# The system locale's OEM code page under each locale that the Windows build's tests run
# Wine under: what redirected output is written in when the program has no console.
OEM_CODE_PAGES = {"C.UTF-8": 437, "fr_FR.UTF-8": 850, "pl_PL.UTF-8": 852, "ru_RU.UTF-8": 866, "vi_VN.UTF-8": 1258}


def can_encode(character, codec):
    try:
        character.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


class Result:
    def __init__(self, proc):
        self.code = proc.returncode
        self.out = proc.stdout
        self.err = proc.stderr

    @property
    def text(self):
        return self.out.decode("latin-1")


NOBODY = 65534


def as_user(*command, uid=NOBODY, groups=()):
    """The command run as the user `uid` (nobody unless given), with `groups` as its only
    supplementary groups, or none; without a command, the start of one. Needs root and
    setpriv."""
    user = [shutil.which("setpriv") or "setpriv", "--reuid=%d" % uid, "--regid=%d" % uid]
    return user + (["--groups=" + ",".join(str(g) for g in groups)] if groups else ["--clear-groups"]) + list(command)


class VorlexTestCase(unittest.TestCase):
    """Gives every test a fresh working directory."""

    def setUp(self):
        self.dir = pathlib.Path(os.path.realpath(tempfile.mkdtemp(prefix="vorlex-e2e-")))
        self.addCleanup(self._cleanup)
        self.exe = EXE
        self.others_may_write_to_stderr = False
        self.env = dict(os.environ)
        for name in ("NO_COLOR", "CLICOLOR_FORCE"):
            self.env.pop(name, None)

    def _cleanup(self):
        for root, dirs, _ in os.walk(self.dir):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(self.dir, ignore_errors=True)

    def command(self, *args):
        """The command line that runs vorlex, under the checker of VORLEX_E2E_WRAPPER and the
        emulator if any. Path arguments are given as the program under test names them."""
        return WRAPPER + EMULATOR + [str(self.exe)] + [shown(a) if isinstance(a, os.PathLike) else a
                                                        for a in args]

    def run_vorlex(self, *args, stdout=subprocess.PIPE, cwd=None, env=None, wrap=None, preexec=None):
        cmd = self.command(*[a if isinstance(a, (bytes, os.PathLike)) else str(a) for a in args])
        if wrap:
            cmd = wrap + cmd
        proc = subprocess.run(cmd, cwd=str(cwd or self.dir), env=env or self.env,
                              stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.PIPE, timeout=60, preexec_fn=preexec)
        if proc.stdout is None:
            proc.stdout = b""
        result = Result(proc)
        # Nothing is ever written to standard error.
        if not self.others_may_write_to_stderr:
            self.assertEqual(result.err, b"", "stderr must stay empty")
        return result

    def unprivileged(self, uid=NOBODY, groups=()):
        """A wrapper that runs vorlex as a user whom permission bits stop (nobody, or the
        numeric user `uid`, in `groups` or none), or a skip."""
        if os.geteuid() != 0:
            return []
        if not shutil.which("setpriv"):
            self.skipTest("running as root without setpriv: permission bits stop nobody")
        os.chmod(self.dir, 0o777)
        # The build tree may sit where that user cannot go; a copy here can be run.
        copy_dir = self.dir / "exe"
        copy_dir.mkdir()
        os.chmod(copy_dir, 0o755)
        self.exe = copy_dir / EXE.name
        shutil.copy2(EXE, self.exe)
        return as_user(uid=uid, groups=groups)

    def run_on_pty(self, args, env, stdin_too, program=None):
        """Runs vorlex (or `program`, a command line of the emulator's) with standard
        output (and, for a console, input and error) on a new pseudo-terminal in raw
        mode; gives the process and all it wrote there."""
        import pty
        import tty
        master, slave = pty.openpty()
        # Raw mode: the terminal must not turn our CR LF into CR CR LF on the way.
        tty.setraw(slave)
        try:
            proc = subprocess.Popen(EMULATOR + program if program else self.command(*args), cwd=str(self.dir), env=env,
                                    stdin=slave if stdin_too else subprocess.DEVNULL, stdout=slave,
                                    stderr=slave if stdin_too else subprocess.PIPE)
        finally:
            os.close(slave)
        chunks = []
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: every writer has gone
                break
            if not chunk:
                break
            chunks.append(chunk)
        os.close(master)
        return proc, b"".join(chunks)

    def locale_env(self, name):
        """The environment of a run under Wine on a system of locale `name` (its code pages
        follow), or a skip where that locale is not generated."""
        if not any(line.lower().replace("-", "") == name.lower().replace("-", "")
                   for line in subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()):
            self.skipTest("locale %s is not generated (scripts/deps.sh makes it)" % name)
        return dict(self.env, VORLEX_WINE_LOCALE=name)

    def write(self, name, data):
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))
        return path

    def assertOutput(self, result, text, code):
        self.assertEqual(result.text, text)
        self.assertEqual(result.code, code)

    def assertRedirected(self, result, text, code, env=None):
        """Standard output, redirected, got `text` and the run ended with `code`: its UTF-8
        on Linux; on Windows its bytes in the OEM code page of the run's locale, where a
        character that the code page lacks is one byte of whatever the system's
        conversion makes of it ('?' or a look-alike)."""
        if not WINDOWS:
            self.assertEqual(result.out, text.encode("utf-8"))
        else:
            codec = "cp%d" % OEM_CODE_PAGES[(env or self.env).get("VORLEX_WINE_LOCALE", "C.UTF-8")]
            pattern = b"".join(re.escape(c.encode(codec)) if can_encode(c, codec) else b"." for c in text)
            if not re.fullmatch(pattern, result.out, re.S):
                self.assertEqual(result.out, text.encode(codec, "replace"))  # to show where they differ
        self.assertEqual(result.code, code)

    def listing(self):
        return sorted(str(p.relative_to(self.dir)) for p in self.dir.rglob("*"))

    def small_disk(self, size="64k"):
        """A small file system of its own, mounted in the test's folder for the test's time."""
        if os.geteuid() != 0 or not shutil.which("mount"):
            self.skipTest("mounting a small tmpfs needs root")
        disk = self.dir / "disk"
        disk.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", str(disk)],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: %s" % mounted.stderr.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["umount", "-l", str(disk)], capture_output=True)
        return disk


TEMPLATE = b"package <LIBPREFIX>Pkg<LIBSUFFIX>;\r\n{$DESCRIPTION '<DESCRIPTION>'}\r\n{$LIBVERSION '<LIBVERSION>'}\r\nend.\r\n"


class HelpAndVersionTest(VorlexTestCase):

    def test_no_arguments_show_the_help(self):
        result = self.run_vorlex()
        self.assertOutput(result, help_text(), 0)
        self.assertEqual(self.listing(), [])

    def test_help_options_all_give_the_same_help(self):
        self.write("tpl.dpk", TEMPLATE)
        for args in (["-h"], ["--help"], ["-?"], ["-t", "tpl.dpk", "-o", "out.dpk", "-h"],
                     ["--help", "-t", "tpl.dpk", "-o", "out.dpk"]):
            with self.subTest(args=args):
                self.assertOutput(self.run_vorlex(*args), help_text(), 0)
        self.assertEqual(self.listing(), ["tpl.dpk"])

    def test_a_parse_error_wins_over_help(self):
        result = self.run_vorlex("-h", "-x")
        self.assertOutput(result, short_usage("x - Unregistered option  (Position: 2)"), 2)

    def test_version_shows_only_the_banner(self):
        self.write("tpl.dpk", TEMPLATE)
        for args in (["-V"], ["--version"], ["-t", "tpl.dpk", "-o", "out.dpk", "-V"]):
            with self.subTest(args=args):
                self.assertOutput(self.run_vorlex(*args), banner(), 0)
        self.assertEqual(self.listing(), ["tpl.dpk"])

    def test_lower_case_v_is_not_the_version(self):
        result = self.run_vorlex("-v")
        self.assertOutput(result, short_usage("v - Option requires value  (Position: 1)"), 2)


class FailureTest(VorlexTestCase):
    """Every row of the failure table, in the order the checks are made."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def test_parse_errors(self):
        cases = [
            (["-t"], "t - Option requires value  (Position: 1)"),
            (["-x"], "x - Unregistered option  (Position: 1)"),
            (["-t", "tpl.dpk", "-o", "out.dpk", "extra"], "extra - Unknown parameter  (Position: 5)"),
            (["-h=1", "foo"], "h - Option does not accept value  (Position: 1)\r\n"
                              "foo - Unknown parameter  (Position: 2)"),
            (["-d", "-1", "-t", "tpl.dpk"], "d - Option requires value  (Position: 1)\r\n"
                                             "1 - Unregistered option  (Position: 2)"),
            (["--t", "x"], "t - Unregistered option  (Position: 1)\r\n"
                           "x - Unknown parameter  (Position: 2)"),
            ([""], '"" - Unknown parameter  (Position: 1)'),
        ]
        for args, errors in cases:
            with self.subTest(args=args):
                self.assertOutput(self.run_vorlex(*args), short_usage(errors), 2)
        self.assertEqual(self.listing(), ["tpl.dpk"])

    def test_template_option_missing(self):
        result = self.run_vorlex("-o", "out.dpk")
        self.assertOutput(result, short_usage("You must provide an input template file."), 2)

    def test_template_name_empty_after_trimming(self):
        for value in ("   ", "", " \t "):
            with self.subTest(value=value):
                result = self.run_vorlex("-t", value, "-o", "out.dpk")
                self.assertOutput(result, short_usage("Invalid template file name."), 2)

    def test_template_file_does_not_exist(self):
        missing = self.dir / "missing.dpk"
        result = self.run_vorlex("-t", "missing.dpk", "-o", "out.dpk")
        self.assertOutput(result, short_usage('Template file "%s" does not exists!' % shown(missing)), 1)
        # Checked before the output option.
        result = self.run_vorlex("-t", "missing.dpk")
        self.assertOutput(result, short_usage('Template file "%s" does not exists!' % shown(missing)), 1)

    def test_template_that_is_a_directory_does_not_exist(self):
        (self.dir / "adir").mkdir()
        result = self.run_vorlex("-t", "adir", "-o", "out.dpk")
        self.assertOutput(result, short_usage('Template file "%s" does not exists!' % shown(self.dir / "adir")), 1)

    def test_output_option_missing(self):
        result = self.run_vorlex("-t", "tpl.dpk", "-d", "x")
        self.assertOutput(result, short_usage("You must provide an output DPK file name."), 2)

    def test_output_name_empty_after_trimming(self):
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "  ")
        self.assertOutput(result, short_usage("Invalid output DPK file name."), 2)

    def test_output_directory_cannot_be_created(self):
        self.write("blocker", b"a file in the way")
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "blocker/sub/out.dpk")
        self.assertOutput(result, no_output_dir(self.dir / "blocker" / "sub", NOT_A_DIRECTORY), 1)
        self.assertEqual(self.listing(), ["blocker", "tpl.dpk"])

    def test_output_path_is_an_existing_directory(self):
        (self.dir / "outdir").mkdir()
        path = self.dir / "outdir"
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "outdir")
        self.assertOutput(result, save_failed(path, 'Cannot create file "%s": %s' % (shown(path), FOLDER_NOT_FILE)), 1)
        self.assertTrue(path.is_dir())
        self.assertEqual(self.listing(), ["outdir", "tpl.dpk"])

    @posix_only("reads /proc, which Windows has not")
    def test_template_that_cannot_be_read(self):
        # procfs refuses to read this file's first page even for root.
        if not os.path.exists("/proc/self/mem"):
            self.skipTest("no /proc here")
        result = self.run_vorlex("-t", "/proc/self/mem", "-o", "new/out.dpk")
        self.assertOutput(result, 'EInOutError: Cannot read file "/proc/self/mem": Input/output error\r\n', 1)
        # The output directory is made before the template is read, and goes again with
        # the failed run; no output file.
        self.assertEqual(self.listing(), ["tpl.dpk"])

    @posix_only("permission bits and a second user are POSIX matters")
    def test_template_without_read_permission(self):
        wrap = self.unprivileged()
        path = self.write("secret.dpk", TEMPLATE)
        os.chmod(path, 0)
        result = self.run_vorlex("-t", "secret.dpk", "-o", "out.dpk", wrap=wrap)
        self.assertOutput(result, 'EInOutError: Cannot open file "%s": Permission denied\r\n' % shown(path), 1)
        self.assertFalse((self.dir / "out.dpk").exists())

    @posix_only("permission bits and a second user are POSIX matters")
    def test_output_directory_without_write_permission(self):
        wrap = self.unprivileged()
        locked = self.dir / "locked"
        locked.mkdir()
        os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        out = locked / "out.dpk"
        result = self.run_vorlex("-t", "tpl.dpk", "-o", out, wrap=wrap)
        self.assertOutput(result, save_failed(out, 'Cannot create file "%s": Permission denied' % shown(out)), 1)
        self.assertEqual(list(locked.iterdir()), [])

    @posix_only("permission bits and a second user are POSIX matters")
    def test_output_directory_that_cannot_be_made_for_lack_of_permission(self):
        wrap = self.unprivileged()
        locked = self.dir / "locked"
        locked.mkdir()
        os.chmod(locked, 0o555)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "locked/new/out.dpk", wrap=wrap)
        self.assertOutput(result, no_output_dir(locked / "new", "Permission denied"), 1)


class StandardOutputTest(VorlexTestCase):
    """Output that cannot be written ends the run with 1, without a crash or a hang."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def test_full_standard_output(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        for args in ([], ["-V"], ["-x"], ["-t", "tpl.dpk", "-o", "out.dpk"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = self.run_vorlex(*args, stdout=full)
                self.assertEqual(result.code, 1)
        # The generation itself went through before the report failed.
        self.assertEqual((self.dir / "out.dpk").read_bytes(), model_output(TEMPLATE, [b""] * 4))

    def test_closed_standard_output(self):
        for args in ([], ["-t", "tpl.dpk", "-o", "out.dpk"]):
            with self.subTest(args=args):
                result = self.run_vorlex(*args, stdout=None,
                                         wrap=["sh", "-c", 'exec "$0" "$@" >&-'])
                self.assertEqual(result.code, 1)

    def test_reader_that_goes_away(self):
        # The reading end is closed before the program starts, so its first write
        # meets a broken pipe however fast it runs.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            proc = subprocess.Popen(self.command("--help"), cwd=str(self.dir),
                                    stdin=subprocess.DEVNULL, stdout=write_end,
                                    stderr=subprocess.PIPE, env=self.env)
        finally:
            os.close(write_end)
        proc.wait(timeout=60)
        self.assertEqual(proc.stderr.read(), b"")
        proc.stderr.close()
        self.assertEqual(proc.returncode, 1)


def limit_file_size(limit):
    """A preexec function: files may not grow beyond `limit` bytes. SIGXFSZ keeps its
    default action, which ends the process, as a shell leaves it: the program itself
    must turn the write past the limit into an ordinary failed write."""
    import resource
    import signal

    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def lf_template(lines):
    """A template of short LF lines: its output is a tenth larger than itself."""
    return b"xxxxxxxxx\n" * lines


class SaveFaultTest(VorlexTestCase):
    """A save that fails leaves the old output as it was and nothing beside it."""

    OLD = b"the user's own package\r\n"

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def assertUntouched(self, path, data, mode=None):
        self.assertEqual(path.read_bytes(), data)
        if mode is not None:
            self.assertEqual(stat.S_IMODE(path.stat().st_mode), mode)

    def assertOnlyFiles(self, directory, names):
        self.assertEqual(sorted(p.name for p in directory.iterdir()), sorted(names))

    def test_disk_fills_during_the_save(self):
        disk = self.small_disk()
        out = disk / "out.dpk"
        out.write_bytes(self.OLD)
        self.write("big.dpk", lf_template(8000))  # 88 KB out, 64 KB of disk
        result = self.run_vorlex("-t", "big.dpk", "-o", out)
        self.assertOutput(result, save_failed(out, 'Cannot write file "%s": %s' % (shown(out), reason("No space left on device"))), 1)
        self.assertUntouched(out, self.OLD)
        self.assertOnlyFiles(disk, ["out.dpk"])

    def test_disk_fills_when_template_and_output_are_one_file(self):
        disk = self.small_disk()
        same = disk / "pkg.dpk"
        original = lf_template(4000)  # 40 KB that become 44 KB, with 24 KB free
        same.write_bytes(original)
        result = self.run_vorlex("-t", same, "-o", same, "-p", "My")
        self.assertOutput(result, save_failed(same, 'Cannot write file "%s": %s' % (shown(same), reason("No space left on device"))), 1)
        self.assertUntouched(same, original)
        self.assertOnlyFiles(disk, ["pkg.dpk"])

    @posix_only("a file-size limit is a POSIX resource limit")
    def test_file_size_limit_reached_during_the_save(self):
        out = self.write("out.dpk", self.OLD)
        self.write("big.dpk", lf_template(8000))
        result = self.run_vorlex("-t", "big.dpk", "-o", "out.dpk", preexec=limit_file_size(16384))
        self.assertOutput(result, save_failed(out, 'Cannot write file "%s": File too large' % shown(out)), 1)
        self.assertUntouched(out, self.OLD)
        self.assertOnlyFiles(self.dir, ["big.dpk", "out.dpk", "tpl.dpk"])

    @posix_only("a file-size limit is a POSIX resource limit")
    def test_file_size_limit_when_template_and_output_are_one_file(self):
        original = lf_template(1500)  # 15 000 bytes in, 16 500 out
        same = self.write("pkg.dpk", original)
        result = self.run_vorlex("-t", "pkg.dpk", "-o", "pkg.dpk", preexec=limit_file_size(16384))
        self.assertOutput(result, save_failed(same, 'Cannot write file "%s": File too large' % shown(same)), 1)
        self.assertUntouched(same, original)
        self.assertOnlyFiles(self.dir, ["pkg.dpk", "tpl.dpk"])

    @posix_only("permission bits and a second user are POSIX matters")
    def test_output_directory_not_writable(self):
        wrap = self.unprivileged()
        locked = self.dir / "locked"
        locked.mkdir()
        out = locked / "out.dpk"
        out.write_bytes(self.OLD)
        os.chmod(out, 0o666)  # the file itself could be overwritten in place
        same = locked / "pkg.dpk"
        same.write_bytes(TEMPLATE)
        os.chmod(same, 0o666)
        os.chmod(locked, 0o555)
        for template, target, before in (("tpl.dpk", out, self.OLD), (same, same, TEMPLATE)):
            with self.subTest(target=target.name):
                result = self.run_vorlex("-t", template, "-o", target, wrap=wrap)
                self.assertOutput(result, save_failed(target, 'Cannot create file "%s": Permission denied' % shown(target)), 1)
                self.assertUntouched(target, before, 0o666)
                self.assertOnlyFiles(locked, ["out.dpk", "pkg.dpk"])

    def test_output_path_is_a_directory(self):
        target = self.dir / "outdir"
        target.mkdir()
        (target / "keep.txt").write_bytes(b"k")
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "outdir")
        self.assertOutput(result, save_failed(target, 'Cannot create file "%s": %s' % (shown(target), FOLDER_NOT_FILE)), 1)
        self.assertOnlyFiles(self.dir, ["outdir", "tpl.dpk"])
        self.assertOnlyFiles(target, ["keep.txt"])

    @posix_only("reads /proc, which Windows has not")
    def test_template_cannot_be_read(self):
        out = self.write("out.dpk", self.OLD)
        result = self.run_vorlex("-t", "/proc/self/mem", "-o", "out.dpk")
        self.assertOutput(result, 'EInOutError: Cannot read file "/proc/self/mem": Input/output error\r\n', 1)
        self.assertUntouched(out, self.OLD)
        self.assertOnlyFiles(self.dir, ["out.dpk", "tpl.dpk"])

    @posix_only("permission bits and a second user are POSIX matters")
    def test_read_only_output_stays_protected(self):
        wrap = self.unprivileged()
        out = self.write("out.dpk", self.OLD)
        os.chmod(out, 0o444)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", wrap=wrap)
        self.assertOutput(result, save_failed(out, 'Cannot create file "%s": Permission denied' % shown(out)), 1)
        self.assertUntouched(out, self.OLD, 0o444)
        self.assertOnlyFiles(self.dir, ["exe", "out.dpk", "tpl.dpk"])

    @posix_only("permission bits and a second user are POSIX matters")
    def test_template_cannot_be_opened_when_it_is_also_the_output(self):
        wrap = self.unprivileged()
        same = self.write("pkg.dpk", TEMPLATE)
        os.chmod(same, 0o222)
        result = self.run_vorlex("-t", "pkg.dpk", "-o", "pkg.dpk", wrap=wrap)
        self.assertOutput(result, 'EInOutError: Cannot open file "%s": Permission denied\r\n' % shown(same), 1)
        self.assertUntouched(same, TEMPLATE, 0o222)

    def test_standard_output_full_or_closed_after_the_save(self):
        same = self.write("pkg.dpk", TEMPLATE)
        expected = model_output(TEMPLATE, [b"D", b"", b"", b""])
        for how in ("full", "closed"):
            with self.subTest(stdout=how):
                same.write_bytes(TEMPLATE)
                args = ("-t", "pkg.dpk", "-o", "pkg.dpk", "-d", "D")
                if how == "full":
                    if not os.path.exists("/dev/full"):
                        continue
                    with open("/dev/full", "wb") as full:
                        result = self.run_vorlex(*args, stdout=full)
                else:
                    result = self.run_vorlex(*args, stdout=None, wrap=["sh", "-c", 'exec "$0" "$@" >&-'])
                self.assertEqual(result.code, 1)
                # The file was saved whole before the report of it failed.
                self.assertEqual(same.read_bytes(), expected)
                self.assertOnlyFiles(self.dir, ["pkg.dpk", "tpl.dpk"])

    @posix_only("permission bits and a second user are POSIX matters")
    def test_saved_output_keeps_its_permission_bits(self):
        out = self.write("out.dpk", self.OLD)
        os.chmod(out, 0o640)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk")
        self.assertOutput(result, saved(out), 0)
        self.assertEqual(stat.S_IMODE(out.stat().st_mode), 0o640)
        self.assertEqual(out.read_bytes(), model_output(TEMPLATE, [b""] * 4))

    @posix_only("permission bits and a second user are POSIX matters")
    def test_new_output_gets_the_permission_bits_of_any_new_file(self):
        def umask_027():
            os.umask(0o027)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "new.dpk", preexec=umask_027)
        self.assertOutput(result, saved(self.dir / "new.dpk"), 0)
        self.assertEqual(stat.S_IMODE((self.dir / "new.dpk").stat().st_mode), 0o640)

    @posix_only("/dev/null is a POSIX device")
    def test_output_to_a_device_is_written_not_replaced(self):
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "/dev/null")
        self.assertOutput(result, saved("/dev/null"), 0)
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))


class GenerationTest(VorlexTestCase):

    def generate(self, template, *args, out="out.dpk"):
        self.write("tpl.dpk", template)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", out, *args)
        path = self.dir / out
        self.assertOutput(result, saved(os.path.normpath(path)), 0)
        return path.read_bytes()

    def test_each_option_replaces_its_own_placeholder_alone(self):
        # Every row of the generator's table, by its short and its long name: its value
        # goes where its placeholder stands, in any case, and every other is removed.
        template = b"".join(b"[%s|%s]" % (p.text.encode(), p.text.lower().encode())
                            for p in placeholders.PLACEHOLDERS)
        for row in placeholders.PLACEHOLDERS:
            for option in ("-" + row.short, "--" + row.long):
                with self.subTest(option=option):
                    data = self.generate(template, option, "v" + row.short)
                    expected = b"".join(b"[v%s|v%s]" % ((p.short.encode(),) * 2) if p == row else b"[|]"
                                        for p in placeholders.PLACEHOLDERS)
                    self.assertEqual(data, expected + b"\r\n")

    def test_all_four_placeholders(self):
        data = self.generate(TEMPLATE, "-d", "My package", "-p", "Pre", "-s", "290", "-v", "29.0")
        self.assertEqual(data, b"package PrePkg290;\r\n{$DESCRIPTION 'My package'}\r\n"
                               b"{$LIBVERSION '29.0'}\r\nend.\r\n")

    def test_absent_options_remove_their_placeholders(self):
        data = self.generate(TEMPLATE, "-d", "D")
        self.assertEqual(data, b"package Pkg;\r\n{$DESCRIPTION 'D'}\r\n{$LIBVERSION ''}\r\nend.\r\n")

    def test_placeholders_in_any_letter_case(self):
        data = self.generate(b"<description>|<LibPrefix>|<libSUFFIX>|<LibVersion>", "-d", "d", "-p", "p",
                             "-s", "s", "-v", "v")
        self.assertEqual(data, b"d|p|s|v\r\n")

    def test_replacement_order(self):
        # The description is replaced first, so a prefix placeholder inside it is filled in
        # later; a description placeholder inside the version stays.
        data = self.generate(b"[<DESCRIPTION>] [<LIBVERSION>]", "-d", "x<LIBPREFIX>y", "-p", "P",
                             "-v", "<DESCRIPTION>")
        self.assertEqual(data, b"[xPy] [<DESCRIPTION>]\r\n")

    def test_values_keep_their_spaces_names_are_trimmed(self):
        self.write("tpl.dpk", b"[<DESCRIPTION>]")
        result = self.run_vorlex("-t", "  tpl.dpk ", "-o", " out.dpk  ", "-d", "  two  ")
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), b"[  two  ]\r\n")

    def test_line_ends(self):
        cases = [
            (b"a\nb\rc\r\nd", b"a\r\nb\r\nc\r\nd\r\n"),
            (b"a\n\rb", b"a\r\n\r\nb\r\n"),
            (b"", b""),
            (b"\r\n", b""),                   # one empty line joins to an empty text
            (b"end.\n\n\n", b"end.\r\n\r\n"),  # a final empty line is not kept
            (b"a\x1ab\r\nc", b"a\r\n"),       # byte 26 ends the template
            (b"a\r\nb\x00c\r\nd", b"a\r\nb\r\n"),  # NUL ends the text after the replacements
            (b"\xef\xbb\xbfunit;\n\x80\xff\n", b"\xef\xbb\xbfunit;\r\n\x80\xff\r\n"),
        ]
        for template, expected in cases:
            with self.subTest(template=template):
                self.assertEqual(self.generate(template), expected)

    def test_relative_paths_are_expanded(self):
        (self.dir / "sub").mkdir()
        self.write("tpl.dpk", b"x")
        result = self.run_vorlex("-t", "../tpl.dpk", "-o", "../b.dpk", cwd=self.dir / "sub")
        self.assertOutput(result, saved(self.dir / "b.dpk"), 0)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "sub/../c.dpk")
        self.assertOutput(result, saved(self.dir / "c.dpk"), 0)
        self.assertEqual((self.dir / "c.dpk").read_bytes(), b"x\r\n")

    @posix_only("there / starts an option (WindowsCommandLineTest)")
    def test_absolute_paths_start_with_a_slash(self):
        self.write("tpl.dpk", b"x")
        out = self.dir / "abs.dpk"
        result = self.run_vorlex("-t", self.dir / "tpl.dpk", "-o", out)
        self.assertOutput(result, saved(out), 0)
        # "/" starts no option here: "/h" is an ordinary (unknown) argument.
        result = self.run_vorlex("/h")
        self.assertOutput(result, short_usage("/h - Unknown parameter  (Position: 1)"), 2)

    def test_missing_directories_are_created(self):
        data = self.generate(b"x", out="a/b/c/out.dpk")
        self.assertEqual(data, b"x\r\n")

    def test_existing_output_is_overwritten(self):
        self.write("out.dpk", b"old content that is longer than the new one\r\n" * 10)
        self.assertEqual(self.generate(b"new"), b"new\r\n")

    def test_template_and_output_may_be_the_same_file(self):
        self.write("same.dpk", b"<LIBSUFFIX>\nline 2")
        result = self.run_vorlex("-t", "same.dpk", "-o", "same.dpk", "-s", "D7")
        self.assertOutput(result, saved(self.dir / "same.dpk"), 0)
        self.assertEqual((self.dir / "same.dpk").read_bytes(), b"D7\r\nline 2\r\n")

    @posix_only("the shell's unquoting is POSIX; WindowsCommandLineTest has the raw lines")
    def test_long_and_attached_forms(self):
        self.write("tpl.dpk", b"<DESCRIPTION>|<LIBVERSION>")
        result = self.run_vorlex("--template-file=tpl.dpk", "--output-file", "out.dpk",
                                 "--description=My package", "--lib-version", "1", "-v=2")
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), b"My package|2\r\n")

    @posix_only("the shell's unquoting is POSIX; WindowsCommandLineTest has the raw lines")
    def test_arguments_read_as_typed_in_the_shell(self):
        self.write("tpl.dpk", b"[<DESCRIPTION>][<LIBPREFIX>][<LIBSUFFIX>][<LIBVERSION>]")
        cases = [
            (["-d", "My package"], b"[My package][][][]"),
            (["-d", ""], b"[][][][]"),                         # -d "" is an empty value, no error
            (["-d", '"x"', "-p", '"a b"'], b"[x][a b][][]"),  # typed as '"x"': one pair of quotes goes
            (["-d", '""x""'], b'["x"][][][]'),
            (["-d=-1", "-s=/x"], b"[-1][][/x][]"),
            (["-d", "a", "-d", "b"], b"[b][][][]"),
            (["-d", 'say "hi"'], b'[say "hi"][][][]'),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", *args)
                self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
                self.assertEqual((self.dir / "out.dpk").read_bytes(), expected + b"\r\n")

    def test_output_path_with_spaces(self):
        data = self.generate(b"x", out="out dir/My Pkg.dpk")
        self.assertEqual(data, b"x\r\n")


class HomePageTest(VorlexTestCase):
    """--home starts the desktop's opener; a stand-in on PATH records what it got."""

    def setUp(self):
        super().setUp()
        self.bin = self.dir / "bin"
        self.bin.mkdir()
        self.record = self.dir / "opened.txt"
        opener = self.bin / "xdg-open"
        opener.write_text('#!/bin/sh\nprintf "%%s|" "$@" >> "%s"\necho "opener chatter"\n'
                          'echo "opener error" >&2\n' % self.record)
        opener.chmod(0o755)
        self.env["PATH"] = "%s:%s" % (self.bin, self.env.get("PATH", ""))
        self.write("tpl.dpk", b"<DESCRIPTION>")
        # Wine's browser launcher hands the opener our standard error.
        self.others_may_write_to_stderr = WINDOWS

    def opened(self, expect_call=True):
        # vorlex waits briefly for the opener but never indefinitely; give a slow machine time.
        deadline = time.monotonic() + (10 if expect_call else 0)
        while not self.record.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.record.read_text() if self.record.exists() else ""

    def test_home_alone_opens_then_asks_for_a_template(self):
        result = self.run_vorlex("--home")
        self.assertOutput(result, short_usage("You must provide an input template file."), 2)
        self.assertEqual(self.opened(), HOME_PAGE + "|")

    def test_home_with_version(self):
        self.assertOutput(self.run_vorlex("--home", "-V"), banner(), 0)
        self.assertEqual(self.opened(), HOME_PAGE + "|")

    def test_home_with_generation(self):
        result = self.run_vorlex("--home", "-t", "tpl.dpk", "-o", "out.dpk", "-d", "x")
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), b"x\r\n")
        self.assertEqual(self.opened(), HOME_PAGE + "|")

    def test_home_without_an_opener(self):
        self.env["PATH"] = str(self.dir / "nothing-here")
        if WINDOWS:  # Wine itself must still be found
            self.env["PATH"] = ":".join(os.path.dirname(shutil.which(p)) for p in ("wine", "bash"))
        self.assertOutput(self.run_vorlex("--home", "-V"), banner(), 0)

    def test_help_does_not_open(self):
        self.assertOutput(self.run_vorlex("--home", "-h"), help_text(), 0)
        self.assertEqual(self.opened(expect_call=False), "")


class ColorTest(VorlexTestCase):
    """Colours through a pipe, forced with CLICOLOR_FORCE, and their opt-outs."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)
        self.write("blocker", b"a file in the way")

    def run_forced(self, *args, **variables):
        self.env["CLICOLOR_FORCE"] = "1"
        self.env.update(variables)
        return self.run_vorlex(*args)

    def test_whole_help_in_colour(self):
        self.assertOutput(self.run_forced(), golden("help-colors.txt"), 0)

    def test_whole_help_redirected(self):
        self.assertOutput(self.run_vorlex("--help"), golden("help.txt"), 0)

    def test_colour_opt_outs(self):
        for variables in ({"CLICOLOR_FORCE": "0"}, {"CLICOLOR_FORCE": ""}, {"NO_COLOR": "1"},
                          {"NO_COLOR": "yes", "TERM": "xterm-256color"}):
            with self.subTest(variables=variables):
                self.assertOutput(self.run_forced("-h", **variables), golden("help.txt"), 0)

    def test_forcing_beats_a_dumb_terminal(self):
        self.assertOutput(self.run_forced("-h", TERM="dumb"), golden("help-colors.txt"), 0)

    def test_banner_has_no_colours(self):
        self.assertOutput(self.run_forced("-V"), banner(), 0)

    def test_short_usage_colours_only_the_tag(self):
        result = self.run_forced("-o", "out.dpk")
        self.assertOutput(result, short_usage("You must provide an input template file.", colors=True), 2)

    def test_error_line(self):
        result = self.run_forced("-t", "tpl.dpk", "-o", "blocker/sub/out.dpk")
        text = 'Cannot create output directory "%s"' % shown(self.dir / "blocker" / "sub")
        self.assertOutput(result, no_output_dir(self.dir / "blocker" / "sub", NOT_A_DIRECTORY, colors=True), 1)
        # Each line in the error colours, its line end after them.
        self.assertEqual(result.text, sgr(WHITE) + sgr(DARK_RED_BG) + text + RESET + "\r\n" +
                         sgr(WHITE) + sgr(DARK_RED_BG) + "Error: " + NOT_A_DIRECTORY + RESET + "\r\n")

    def test_saved_file_line(self):
        result = self.run_forced("-t", "tpl.dpk", "-o", "out.dpk")
        path = self.dir / "out.dpk"
        self.assertOutput(result, saved(path, colors=True), 0)
        self.assertEqual(result.text, "File saved: " + sgr(GREEN) + sgr(BLACK_BG) + shown(path) + RESET + "\r\n")

    def test_failed_save(self):
        (self.dir / "outdir").mkdir()
        path = self.dir / "outdir"
        result = self.run_forced("-t", "tpl.dpk", "-o", "outdir")
        self.assertOutput(result, save_failed(path, 'Cannot create file "%s": %s' % (shown(path), FOLDER_NOT_FILE), colors=True), 1)


@posix_only("Wine's console draws the colours itself (WindowsConsoleTest)")
class TerminalTest(VorlexTestCase):
    """Standard output on a real pseudo-terminal: colours without being forced."""

    def run_in_terminal(self, *args, **variables):
        self.env["TERM"] = "xterm"
        self.env.update(variables)
        proc, data = self.run_on_pty(args, self.env, stdin_too=False)
        err = proc.stderr.read()
        proc.stderr.close()
        proc.wait(timeout=60)
        self.assertEqual(err, b"")
        return proc.returncode, data.decode("latin-1")

    def test_help_in_colour(self):
        self.assertEqual(self.run_in_terminal(), (0, golden("help-colors.txt")))

    def test_no_color_and_dumb_terminal_are_plain(self):
        for variables in ({"NO_COLOR": "1"}, {"TERM": "dumb"}):
            with self.subTest(variables=variables):
                self.assertEqual(self.run_in_terminal("-h", **variables), (0, golden("help.txt")))

    def test_empty_no_color_does_not_count(self):
        self.assertEqual(self.run_in_terminal("-h", NO_COLOR=""), (0, golden("help-colors.txt")))

    def test_error_line_and_saved_path(self):
        self.write("tpl.dpk", TEMPLATE)
        self.write("blocker", b"x")
        code, text = self.run_in_terminal("-t", "tpl.dpk", "-o", "blocker/sub/out.dpk")
        self.assertEqual((code, text),
                         (1, no_output_dir(self.dir / "blocker" / "sub", NOT_A_DIRECTORY, colors=True)))
        self.assertEqual(self.run_in_terminal("-t", "tpl.dpk", "-o", "out.dpk"),
                         (0, saved(self.dir / "out.dpk", colors=True)))


class WorkedExampleTest(VorlexTestCase):
    """The README's worked example, run as it stands there."""

    def readme_blocks(self):
        text = (HERE.parent.parent / "README.md").read_text(encoding="utf-8")
        section = text.split("## A worked example", 1)[1].split("\n## ", 1)[0]
        return [block.split("\n", 1)[1] for block in section.split("```")[1::2]]

    def test_the_example_makes_a_package_delphi_accepts(self):
        _, command, said, written = self.readme_blocks()
        args = shlex.split(command.replace("\\\n", " "))
        self.assertEqual(args[0], "vorlex")
        shutil.copytree(HERE.parent.parent / "examples", self.dir / "examples")
        result = self.run_vorlex(*args[1:])
        out = self.dir / args[args.index("-o") + 1]
        self.assertOutput(result, saved(out), 0)
        self.assertEqual(said.strip(), "File saved: /home/me/vorlex/" + args[args.index("-o") + 1])
        lines = out.read_bytes().decode("latin-1").split("\r\n")
        # Delphi takes a package only when its name is the file's name.
        self.assertEqual(lines[0], "package %s;" % out.stem)
        # What the README shows are lines of the output, in their order.
        shown_lines = [line for line in written.splitlines() if line]
        found = [line for line in lines if line in shown_lines]
        self.assertEqual(found, shown_lines)


class CorpusTest(VorlexTestCase):
    """Real Delphi packages turned into templates: the output must be the real file."""

    def test_real_packages(self):
        cases = sorted(p.parent for p in CORPUS.glob("*/case.json"))
        self.assertGreater(len(cases), 0)
        for case in cases:
            with self.subTest(case=case.name):
                meta = json.loads((case / "case.json").read_text(encoding="utf-8"))
                args = []
                for key, value in sorted(meta["args"].items()):
                    args += ["-" + key, value]
                out = self.dir / case.name / (case.name + ".dpk")
                result = self.run_vorlex("-t", case / "template.dpk", "-o", out, *args)
                self.assertOutput(result, saved(out), 0)
                self.assertEqual(out.read_bytes(), (case / meta["expected"]).read_bytes())


class BadInputTest(VorlexTestCase):
    """Any bytes and sizes: the documented behaviour, never a crash or a hang."""

    def test_random_templates_match_the_model(self):
        rng = random.Random(20190531)
        pieces = [b"<DESCRIPTION>", b"<libprefix>", b"<LibSuffix>", b"<LIBVERSION>", b"\r", b"\n",
                  b"\r\n", b"\x00", b"\x1a", b"<", b">", b"\xe9", b"\xff", b"x" * 50]
        # Windows arguments are text: there "d\xe9sc" goes into a template without a byte
        # order mark in the system's code page (Windows-1252 here), the bytes given here.
        values = [b"d\xe9sc", b"<LIBSUFFIX>", b"", b"v\r\n2"]
        # Under a checker every run costs a second: fewer rounds, the same kinds of input.
        for round_ in range(10 if WRAPPER else 40):
            parts = []
            for _ in range(rng.randint(0, 60)):
                parts.append(rng.choice(pieces) if rng.random() < 0.5 else bytes([rng.randint(1, 255)]))
            template = b"".join(parts)
            with self.subTest(round=round_):
                self.write("tpl.dpk", template)
                args = ["-t", "tpl.dpk", "-o", "out.dpk"]
                for key, value in zip("dpsv", values):
                    args += ["-" + key, value.decode("latin-1")]
                if not WINDOWS:
                    args = [a.encode("latin-1") for a in args]
                result = self.run_vorlex(*args)
                self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
                self.assertEqual((self.dir / "out.dpk").read_bytes(), model_output(template, values))

    def test_a_line_of_many_megabytes_without_a_line_end(self):
        line = (b"abc<DESCRIPTION>" * 400000)  # 6.4 MB
        data = self.generate_big(line, "-d", "D")
        self.assertEqual(len(data), len(line) // 16 * 4 + 2)
        self.assertTrue(data.endswith(b"abcD\r\n"))

    @posix_only("a command line holds 32,767 characters (WindowsCommandLineTest)")
    def test_a_very_long_argument(self):
        value = "v" * 120000
        data = self.generate_big(b"<DESCRIPTION>", "-d", value)
        self.assertEqual(data, value.encode() + b"\r\n")

    @posix_only("arguments are UTF-16 text there, not bytes")
    def test_arguments_with_any_bytes(self):
        self.write("tpl.dpk", b"<DESCRIPTION>")
        value = bytes(b for b in range(1, 256) if b not in (13, 10))
        result = self.run_vorlex(b"-t", b"tpl.dpk", b"-o", b"out.dpk", b"-d", value)
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        # A NUL inside the value ends nothing here (argv cannot hold one); the value goes in as given.
        self.assertEqual((self.dir / "out.dpk").read_bytes(), model_output(b"<DESCRIPTION>", [value, b"", b"", b""]))

    @posix_only("file names are UTF-16 text there (WindowsCommandLineTest)")
    def test_file_names_with_high_bytes(self):
        self.write("tpl.dpk", b"x")
        name = "pakiet-\xbf\xf3\xb3w.dpk".encode("latin-1")
        result = self.run_vorlex(b"-t", b"tpl.dpk", b"-o", name)
        self.assertEqual(result.out, b"File saved: " + bytes(self.dir) + b"/" + name + b"\r\n")
        self.assertEqual(result.code, 0)
        self.assertEqual((self.dir / os.fsdecode(name)).read_bytes(), b"x\r\n")

    def generate_big(self, template, *args):
        self.write("tpl.dpk", template)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", *args)
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        return (self.dir / "out.dpk").read_bytes()


@unittest.skipUnless(WINDOWS, "the Windows build's raw command line")
class WindowsCommandLineTest(VorlexTestCase):
    """Raw command lines as a Windows shell passes them: the parser's own quoting rules."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", b"[<DESCRIPTION>][<LIBPREFIX>]")

    def run_raw(self, line):
        return run_raw(self, line)

    def test_quoted_values(self):
        cases = [
            ('-d "My package"', b"[My package][]"),
            ('--description="My package" -p=x', b"[My package][x]"),
            ('-d ""', b"[][]"),
            ('-d ""x"" -p "a b"', b'["x"][a b]'),
            ('-d say"hi"', b'[say"hi"][]'),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                result = self.run_raw("-t tpl.dpk -o out.dpk " + line)
                self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
                self.assertEqual((self.dir / "out.dpk").read_bytes(), expected + b"\r\n")

    def test_command_lines_that_callers_make(self):
        # The exact lines that cmd, Windows PowerShell 5.1 (and PowerShell up to 7.2),
        # PowerShell 7.3+, .NET's ArgumentList and Python's subprocess hand over. All but
        # cmd quote an argument with a space as a whole; PowerShell up to 7.2 drops an
        # empty argument altogether, so only the attached form gives an empty value there.
        python_line = subprocess.list2cmdline
        quoted_whole = short_usage('"--description=My package" - Unknown parameter  (Position: 5)')
        cases = [
            ("cmd: -d \"My package\"", '-d "My package"', b"[My package][]"),
            ("PowerShell 5.1: -d 'My package' -p x", '-d "My package" -p x', b"[My package][x]"),
            ("PowerShell 5.1: -d '' -p x", "-d -p x", short_usage("d - Option requires value  (Position: 5)")),
            ("PowerShell 5.1: -d= -p x", "-d= -p x", b"[][x]"),
            ("PowerShell 5.1: --description= -p x", "--description= -p x", b"[][x]"),
            ("PowerShell 5.1: --description='My package'", '"--description=My package"', quoted_whole),
            ("PowerShell 7.3: -d 'My package'", '-d "My package"', b"[My package][]"),
            ("PowerShell 7.3: -d ''", '-d ""', b"[][]"),
            ("Python: ['-d', 'My package']", python_line(["-d", "My package"]), b"[My package][]"),
            ("Python: ['-d', '']", python_line(["-d", ""]), b"[][]"),
            (".NET ArgumentList: --description=My package", '"--description=My package"', quoted_whole),
            ("Python: ['--description=My package']", python_line(["--description=My package"]), quoted_whole),
        ]
        for caller, line, expected in cases:
            with self.subTest(caller=caller):
                (self.dir / "out.dpk").unlink(missing_ok=True)
                result = self.run_raw("-t tpl.dpk -o out.dpk " + line)
                if isinstance(expected, bytes):
                    self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
                    self.assertEqual((self.dir / "out.dpk").read_bytes(), expected + b"\r\n")
                else:
                    self.assertOutput(result, expected, 2)
                    self.assertFalse((self.dir / "out.dpk").exists())

    def test_slash_starts_an_option(self):
        self.assertOutput(self.run_raw("/h"), help_text(), 0)
        self.assertOutput(self.run_raw("/t tpl.dpk /o=out.dpk /p P"), saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), b"[][P]\r\n")

    def test_paths_with_spaces_and_backslashes(self):
        result = self.run_raw('-t tpl.dpk -o "out dir\\My Pkg.dpk"')
        self.assertOutput(result, saved(self.dir / "out dir" / "My Pkg.dpk"), 0)
        self.assertTrue((self.dir / "out dir" / "My Pkg.dpk").exists())

    def test_a_quoted_option_is_an_unknown_parameter(self):
        result = self.run_raw('-t tpl.dpk -o out.dpk "-d x"')
        self.assertOutput(result, short_usage('"-d x" - Unknown parameter  (Position: 5)'), 2)

    def test_a_long_argument(self):
        value = "v" * 30000  # a command line holds 32,767 characters
        self.write("tpl.dpk", b"<DESCRIPTION>")
        result = self.run_raw("-t tpl.dpk -o out.dpk -d " + value)
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), value.encode() + b"\r\n")

    def test_names_and_values_outside_ascii(self):
        # The name is Unicode whatever the code page; the value goes into a template with a
        # byte order mark as UTF-8.
        self.write("tpl.dpk", UTF8_BOM + b"[<DESCRIPTION>][<LIBPREFIX>]")
        name = "Pakiet-\u017c\u00f3\u0142w.dpk"
        result = self.run_raw("-t tpl.dpk -o %s -d Za\u017c\u00f3\u0142\u0107" % name)
        self.assertRedirected(result, saved(self.dir / name), 0)
        self.assertEqual((self.dir / name).read_bytes(),
                         UTF8_BOM + "[Za\u017c\u00f3\u0142\u0107][]\r\n".encode("utf-8"))
        # Upper-casing is byte for byte: the placeholder in any case still matches and
        # no text changes its length.
        self.write("tpl.dpk", UTF8_BOM + "<descripTION>|\u017c".encode("utf-8"))
        result = self.run_raw("-t tpl.dpk -o out.dpk -d \u0141")
        self.assertEqual((self.dir / "out.dpk").read_bytes(), UTF8_BOM + "\u0141|\u017c\r\n".encode("utf-8"))


UTF8_BOM = b"\xef\xbb\xbf"


GARBLED_HINT = ("The value may have been garbled before it reached Vorlex: a batch file is read in the console's "
                "code page (chcp tells it), and one saved in another encoding hands on other letters.")


def refused_value(short, long, code_page, character, position, declared=None):
    """The refusal of a value whose `character` (one, or "U+XXXX" where it is not shown)
    at `position` the code page, or the encoding that an XML declaration names, cannot hold."""
    shown_char = character if character.startswith("U+") else "U+%04X '%s'" % (ord(character), character)
    if declared:
        where = 'the encoding "%s" that the template\'s XML declaration names' % declared
        advice = 'Name encoding="UTF-8" in the declaration and run again.'
    else:
        where = "code page %d, in which Delphi reads a template without a byte order mark" % code_page
        advice = "Save the template as UTF-8 with a byte order mark (BOM) and run again."
    return error_lines("The value of -%s (--%s) cannot be written in %s: it holds %s at character %d.\r\n%s\r\n%s"
                       % (short, long, where, shown_char, position, GARBLED_HINT, advice))


def refused_half_surrogate(short, long, unit, position):
    return error_lines("The value of -%s (--%s) cannot be written anywhere: it holds U+%04X at character %d, half of a "
                       "UTF-16 surrogate pair, which is no character.\r\nThe value may have been garbled before it "
                       "reached Vorlex, by the program that started it." % (short, long, unit, position))


def refused_utf16(template):
    return error_lines('Template file "%s" is UTF-16 text, which Vorlex cannot edit.\r\n'
                       "Save it as UTF-8 with a byte order mark (BOM) and run again." % shown(template))


def run_raw(case, line, env=None):
    """Runs the Windows build with exactly the raw command line `line` (after its path),
    as a Windows shell or a program passes it; \\u{XXXX} there is that UTF-16 unit."""
    env = dict(env or case.env, VORLEX_RAW_ARGS=line)
    proc = subprocess.run(WRAPPER + EMULATOR + [str(RAW_LAUNCHER), shown(case.exe)], cwd=str(case.dir),
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    case.assertEqual(proc.stderr, b"")
    return Result(proc)


class TemplateEncodingTest(VorlexTestCase):
    """A value's bytes as Delphi's compiler will read them: a template with a UTF-8 byte
    order mark is read as UTF-8, one without in the system's ANSI code page. Under Wine
    the system's code page follows the locale that the test asks for."""

    # Locale, its ANSI code page, a description in that code page's script, text the code page
    # cannot hold (Omega has the look-alike "O" in Windows-1252).
    LOCALES = [
        ("fr_FR.UTF-8", 1252, "Composants r\u00e9seau", "\u03a9 Zaz\u00f3\u0142\u0107", ("\u03a9", 1)),
        ("pl_PL.UTF-8", 1250, "Sk\u0142adniki sieciowe \u017c\u00f3\u0142\u0107", "\u03a9", ("\u03a9", 1)),
        ("ru_RU.UTF-8", 1251, "\u0421\u0435\u0442\u0435\u0432\u044b\u0435 \u043a\u043e\u043c\u043f\u043e"
                              "\u043d\u0435\u043d\u0442\u044b", "r\u00e9seau", ("\u00e9", 2)),
    ]
    TEMPLATE = b"package <LIBPREFIX>Widgets;\r\n{$DESCRIPTION '<DESCRIPTION>'}\r\nend.\r\n"

    def expected(self, description, prefix=b"My", bom=b""):
        return bom + b"package " + prefix + b"Widgets;\r\n{$DESCRIPTION '" + description + b"'}\r\nend.\r\n"

    def test_utf16_templates_are_refused_never_cut(self):
        text = "package <LIBPREFIX>Widgets;\r\nend.\r\n"
        for bom, codec in ((b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be")):
            with self.subTest(codec=codec):
                template = self.write("tpl.dpk", bom + text.encode(codec))
                self.write("out.dpk", b"old")
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "new/out.dpk", "-p", "My")
                self.assertOutput(result, refused_utf16(template), 1)
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-p", "My")
                self.assertOutput(result, refused_utf16(template), 1)
                self.assertEqual((self.dir / "out.dpk").read_bytes(), b"old")
                self.assertEqual(self.listing(), ["out.dpk", "tpl.dpk"])

    def test_a_utf8_template_keeps_its_byte_order_mark_and_gets_utf8(self):
        self.write("tpl.dpk", UTF8_BOM + self.TEMPLATE)
        value = "Composants r\u00e9seau \u03a9"
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-d", value, "-p", "My")
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), self.expected(value.encode("utf-8"), bom=UTF8_BOM))

    @unittest.skipIf(WINDOWS, "the system's code page decides there (test_values_in_the_systems_code_page)")
    def test_values_go_in_as_given_without_a_byte_order_mark(self):
        self.write("tpl.dpk", self.TEMPLATE)
        for value in ("r\u00e9seau".encode("utf-8"), b"r\xe9seau"):
            with self.subTest(value=value):
                result = self.run_vorlex(b"-t", b"tpl.dpk", b"-o", b"out.dpk", b"-d", value, b"-p", b"My")
                self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
                self.assertEqual((self.dir / "out.dpk").read_bytes(), self.expected(value))

    @unittest.skipIf(WINDOWS, "names are UTF-16 there (test_half_of_a_surrogate_pair_is_refused_everywhere)")
    def test_bytes_of_a_surrogate_s_form_are_a_name_and_a_value_here(self):
        # ED A0 80 is what a Windows build makes of U+D800; here it is three bytes.
        self.write("tpl.dpk", self.TEMPLATE)
        name = b"a\xed\xa0\x80.dpk"
        result = self.run_vorlex(b"-t", b"tpl.dpk", b"-o", name, b"-d", b"x\xed\xa0\x80", b"-p", b"My")
        self.assertEqual(result.code, 0, result.text)
        self.assertEqual((self.dir / os.fsdecode(name)).read_bytes(), self.expected(b"x\xed\xa0\x80"))

    @unittest.skipUnless(WINDOWS, "a Windows system's code page")
    def test_values_in_the_systems_code_page(self):
        for name, code_page, value, _, _ in self.LOCALES:
            with self.subTest(locale=name):
                env = self.locale_env(name)
                self.write("tpl.dpk", self.TEMPLATE)
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-d", value, "-p", "My", env=env)
                self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
                self.assertEqual((self.dir / "out.dpk").read_bytes(), self.expected(value.encode("cp%d" % code_page)))
                # With a byte order mark, UTF-8 whatever the system.
                self.write("tpl.dpk", UTF8_BOM + self.TEMPLATE)
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-d", value, "-p", "My", env=env)
                self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
                self.assertEqual((self.dir / "out.dpk").read_bytes(),
                                 self.expected(value.encode("utf-8"), bom=UTF8_BOM))

    @unittest.skipUnless(WINDOWS, "a Windows system's code page")
    def test_a_value_the_code_page_cannot_hold_is_refused_before_anything_is_written(self):
        for name, code_page, _, foreign, (character, position) in self.LOCALES:
            with self.subTest(locale=name):
                env = self.locale_env(name)
                self.write("tpl.dpk", self.TEMPLATE)
                self.write("out.dpk", b"old")
                for option, long in (("-d", "description"), ("-v", "lib-version")):
                    result = self.run_vorlex("-t", "tpl.dpk", "-o", "new/out.dpk", "-p", "My", option, foreign,
                                             env=env)
                    self.assertRedirected(result, refused_value(option[1], long, code_page, character, position), 1,
                                          env)
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-d", foreign, env=env)
                self.assertRedirected(result, refused_value("d", "description", code_page, character, position), 1,
                                      env)
                self.assertEqual((self.dir / "out.dpk").read_bytes(), b"old")
                self.assertEqual(self.listing(), ["out.dpk", "tpl.dpk"])

    @unittest.skipUnless(WINDOWS, "a Windows system's code page")
    def test_a_garbled_value_is_refused_by_its_first_character(self):
        # "Zażółć" from a UTF-8 batch file that cmd read in code page 852.
        env = self.locale_env("pl_PL.UTF-8")
        self.write("tpl.dpk", self.TEMPLATE)
        garbled = "Za\u253c\u255d\u251c\u2502\u253c\u00e9\u2500\u00e7"
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-d", garbled, env=env)
        self.assertRedirected(result, refused_value("d", "description", 1250, "\u253c", 3), 1, env)
        self.assertEqual(self.listing(), ["tpl.dpk"])

    @unittest.skipUnless(WINDOWS, "a Windows system's code page")
    def test_vietnamese_as_typed_is_written_in_1258(self):
        # Input methods type precomposed letters (U+1EC7, U+00FD); Windows-1258 holds them
        # as a letter and a combining mark.
        env = self.locale_env("vi_VN.UTF-8")
        self.write("tpl.dpk", self.TEMPLATE)
        value = "Th\u01b0 vi\u1ec7n k\u00fd"
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-d", value, "-p", "My", env=env)
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), self.expected(b"Th\xfd vi\xea\xf2n ky\xec"))
        self.assertEqual(b"Th\xfd vi\xea\xf2n ky\xec".decode("cp1258"), "Th\u01b0 vi\u00ea\u0323n ky\u0301")
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-d", "\u03a9", env=env)
        self.assertRedirected(result, refused_value("d", "description", 1258, "\u03a9", 1), 1, env)

    @unittest.skipUnless(WINDOWS, "a Windows command line in UTF-16")
    def test_half_of_a_surrogate_pair_is_refused_everywhere(self):
        env = self.locale_env("fr_FR.UTF-8")
        for template in (self.TEMPLATE, UTF8_BOM + self.TEMPLATE):
            with self.subTest(bom=template.startswith(UTF8_BOM)):
                self.write("tpl.dpk", template)
                result = run_raw(self, r"-t tpl.dpk -o out.dpk -d ab\u{D800}c", env)
                self.assertOutput(result, refused_half_surrogate("d", "description", 0xD800, 3), 1)
                result = run_raw(self, r"-t tpl.dpk -o out.dpk -p My -v 1.\u{DC00}", env)
                self.assertOutput(result, refused_half_surrogate("v", "lib-version", 0xDC00, 3), 1)
        result = run_raw(self, r"-t tpl.dpk -o D\u{DFFF}\out.dpk", env)
        self.assertOutput(result, refused_half_surrogate("o", "output-file", 0xDFFF, 2), 1)
        self.assertEqual(self.listing(), ["tpl.dpk"])
        # A whole pair is one character, and goes in.
        result = run_raw(self, r"-t tpl.dpk -o out.dpk -d \u{D83D}\u{DE00}", env)
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), self.expected("\U0001F600".encode("utf-8"), b"",
                                                                             bom=UTF8_BOM))

    # A Delphi project file (.dproj) and an MSBuild file are XML, which without a byte
    # order mark is UTF-8 unless its declaration names another encoding.
    DPROJ = ('<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">\r\n'
             '  <PropertyGroup>\r\n    <DCC_Description><DESCRIPTION></DCC_Description>\r\n'
             '    <DllSuffix><LIBSUFFIX></DllSuffix>\r\n  </PropertyGroup>\r\n</Project>\r\n')

    def test_xml_templates_are_written_as_xml_reads_them(self):
        import xml.etree.ElementTree as ElementTree
        declared = '<?xml version="1.0" encoding="windows-1250"?>\r\n'
        for name, _, value, _, _ in self.LOCALES:
            for start, codec in (("", "utf-8"), ("\ufeff", "utf-8"), (declared, "cp1250"),
                                 ('<?xml version="1.0" encoding="utf-8"?>\r\n', "utf-8"),
                                 ("<!-- Made by the IDE -->\r\n", "utf-8"), ("\r\n", "utf-8"), ("  ", "utf-8"),
                                 (declared.replace("windows-1250", "latin2"), "iso-8859-2")):
                with self.subTest(locale=name, start=start):
                    env = self.locale_env(name)
                    self.write("tpl.dproj", (start + self.DPROJ).encode("utf-8"))
                    self.write("out.dproj", b"old")
                    result = self.run_vorlex("-t", "tpl.dproj", "-o", "out.dproj", "-d", value, "-s", "290", env=env)
                    filled = self.DPROJ.replace("<DESCRIPTION>", value).replace("<LIBSUFFIX>", "290")
                    if start == "\ufeff":
                        expected = UTF8_BOM + filled.encode("utf-8")
                    elif not WINDOWS:  # the value goes in as the shell gave it
                        expected = (start + filled).encode("utf-8")
                    else:
                        try:
                            expected = (start + filled).encode(codec)
                        except UnicodeEncodeError as e:
                            at = value.index(filled[e.start - len(start)])
                            self.assertRedirected(result, refused_value("d", "description", 0, value[at], at + 1,
                                                                        declared=start.split('"')[3]), 1, env)
                            self.assertEqual((self.dir / "out.dproj").read_bytes(), b"old")
                            continue
                    self.assertOutput(result, saved(self.dir / "out.dproj"), 0)
                    data = (self.dir / "out.dproj").read_bytes()
                    self.assertEqual(data, expected)
                    if WINDOWS or codec == "utf-8":
                        self.assertEqual(ElementTree.fromstring(data).find(".//{*}DCC_Description").text, value)

    def test_markup_in_a_value_for_xml_is_refused(self):
        # A '<' or a bare '&' would leave the file no XML; a reference goes in as it is.
        self.write("tpl.dproj", ("<!-- x -->\r\n" + self.DPROJ).encode("utf-8"))
        for value, character, position, write in (("Tom & Jerry", "&", 5, "&amp;"), ("a<b", "<", 2, "&lt;"),
                                                  ("&amp", "&", 1, "&amp;"), ("x&#;", "&", 2, "&amp;")):
            with self.subTest(value=value):
                result = self.run_vorlex("-t", "tpl.dproj", "-o", "new/out.dproj", "-d", value)
                self.assertOutput(result, error_lines(
                    "The value of -d (--description) cannot be written into an XML template as it stands: it holds "
                    "U+%04X '%s' at character %d.\r\nWrite %s for it and run again." % (ord(character), character,
                                                                                     position, write)), 1)
                self.assertEqual(self.listing(), ["tpl.dproj"])
        value = "Tom &amp; Jerry &lt;3 &#38; &#x26; &my.entity;"
        result = self.run_vorlex("-t", "tpl.dproj", "-o", "out.dproj", "-d", value)
        self.assertOutput(result, saved(self.dir / "out.dproj"), 0)
        self.assertIn(b"<DCC_Description>" + value.encode() + b"</DCC_Description>",
                      (self.dir / "out.dproj").read_bytes())
        # A .dpk is no XML: its values go in as they are.
        self.write("tpl.dpk", self.TEMPLATE)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-d", "Tom & Jerry <3", "-p", "My")
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), self.expected(b"Tom & Jerry <3"))

    # A template as Notepad and VS Code save it by default: UTF-8 without a byte order
    # mark, which Delphi reads in the system's code page.
    NOTEPAD = "package <LIBPREFIX>Widgets;\r\n{ %s }\r\n{$DESCRIPTION '<DESCRIPTION>'}\r\nend.\r\n"

    @unittest.skipUnless(WINDOWS, "a Windows system's code page")
    def test_a_utf8_template_without_a_byte_order_mark_takes_only_ascii(self):
        for name, code_page, value in (("pl_PL.UTF-8", 1250, "Wid\u017cety"), ("ru_RU.UTF-8", 1251,
                                                                             "\u0412\u0438\u0434\u0436\u0435\u0442\u044b")):
            with self.subTest(locale=name):
                env = self.locale_env(name)
                notepad = self.NOTEPAD % value
                template = self.write("tpl.dpk", notepad.encode("utf-8"))
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "np/Widgets.dpk", "-d", value, "-p", "My", env=env)
                first = value[[c < "\x80" for c in value].index(False)]
                self.assertRedirected(result, error_lines(
                    'Template file "%s" is UTF-8 without a byte order mark (BOM), which Delphi reads in code page '
                    '%d.\r\nThe value of -d (--description) cannot be written into it in one encoding with its text: '
                    "it holds U+%04X '%s' at character %d.\r\nSave the template as \"UTF-8 with BOM\" in Notepad or "
                    "VS Code, or in code page %d, and run again." % (shown(template), code_page, ord(first), first,
                                                                     value.index(first) + 1, code_page)), 1, env)
                self.assertEqual(self.listing(), ["tpl.dpk"])
                # ASCII values: the template's bytes as they are, the values beside them.
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "np/Widgets.dpk", "-d", "Widgets", "-p", "My",
                                         env=env)
                self.assertRedirected(result, saved(self.dir / "np" / "Widgets.dpk"), 0, env)
                self.assertEqual((self.dir / "np" / "Widgets.dpk").read_bytes(),
                                 notepad.replace("<LIBPREFIX>", "My").replace("<DESCRIPTION>", "Widgets")
                                 .encode("utf-8"))
                shutil.rmtree(self.dir / "np")
                # Text in the code page that is no UTF-8, or UTF-8 of ASCII alone, takes any value.
                for text in (notepad.encode("cp%d" % code_page), self.TEMPLATE):
                    self.write("tpl.dpk", text)
                    result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", "-d", value, "-p", "My", env=env)
                    self.assertRedirected(result, saved(self.dir / "out.dpk"), 0, env)
                    self.assertIn(value.encode("cp%d" % code_page), (self.dir / "out.dpk").read_bytes())
                    (self.dir / "out.dpk").unlink()

    @unittest.skipUnless(WINDOWS, "a Windows system's code page")
    def test_a_path_outside_the_code_page_is_still_made(self):
        env = self.locale_env("fr_FR.UTF-8")
        self.write("tpl.dpk", self.TEMPLATE)
        out = self.dir / "Za\u017c\u00f3\u0142\u0107" / "D290" / "MyWidgets.dpk"
        result = self.run_vorlex("-t", "tpl.dpk", "-o", out, "-d", "r\u00e9seau", "-p", "My", env=env)
        self.assertRedirected(result, saved(out), 0, env)
        self.assertEqual(out.read_bytes(), self.expected(b"r\xe9seau"))


def parse_console(data):
    """What a terminal shows for `data`: (character, foreground, background) for each
    character, after the SGR colour codes; other control sequences are dropped, and a
    cursor-forward stands for that many spaces."""
    import re
    cells, fg, bg = [], None, None
    pos = 0
    for m in re.finditer(r"\x1b\[([0-9;?]*)([A-Za-z])|\x1b\][^\x07]*\x07|(.)", data, re.S):
        params, final, ch = m.group(1), m.group(2), m.group(3)
        if ch is not None:
            if ch not in "\r\n":
                cells.append((ch, fg, bg))
            continue
        if final == "m":
            for code in [int(c) if c else 0 for c in (params or "0").split(";")]:
                if code == 0:
                    fg = bg = None
                elif code == 39:
                    fg = None
                elif code == 49:
                    bg = None
                elif 30 <= code <= 37 or 90 <= code <= 97:
                    fg = code
                elif 40 <= code <= 47 or 100 <= code <= 107:
                    bg = code
        elif final == "C":
            cells.extend([(" ", fg, bg)] * int(params or "1"))
    return cells


@unittest.skipUnless(WINDOWS, "the Windows build under Wine's console")
class WindowsConsoleTest(VorlexTestCase):
    """On a pseudo-terminal Wine gives the program a real console: colours come through
    the console attributes, and Wine's console draws them."""

    def run_in_console(self, *args):
        proc, data = self.run_on_pty(args, dict(self.env, TERM="xterm"), stdin_too=True)
        proc.wait(timeout=60)
        return proc.returncode, parse_console(data.decode("utf-8", "replace"))

    def colours_of(self, cells, text):
        shown_text = "".join(c for c, _, _ in cells)
        start = shown_text.find(text)
        self.assertGreaterEqual(start, 0, "%r not shown in %r" % (text, shown_text))
        return {(fg, bg) for _, fg, bg in cells[start:start + len(text)]}

    def test_saved_path_in_colour(self):
        self.write("tpl.dpk", TEMPLATE)
        code, cells = self.run_in_console("-t", "tpl.dpk", "-o", "out.dpk")
        self.assertEqual(code, 0)
        self.assertEqual(self.colours_of(cells, "File saved: "), {(None, None)})
        path_colours = self.colours_of(cells, shown(self.dir / "out.dpk"))
        self.assertEqual(len(path_colours), 1)
        fg, bg = path_colours.pop()
        self.assertEqual(fg, GREEN)
        self.assertIn(bg, (None, BLACK_BG))  # black may be the console's own background

    def test_error_line_in_colour(self):
        self.write("blocker", b"x")
        self.write("tpl.dpk", TEMPLATE)
        code, cells = self.run_in_console("-t", "tpl.dpk", "-o", "blocker/sub/out.dpk")
        self.assertEqual(code, 1)
        text = 'Cannot create output directory "%s"' % shown(self.dir / "blocker" / "sub")
        self.assertEqual(self.colours_of(cells, text), {(WHITE, DARK_RED_BG)})

    def test_names_outside_ascii_shown_as_the_console_shows_them(self):
        # The console's code page is the locale's OEM one (852, 850): bytes of UTF-8
        # written as they are showed there as "Za┼╝├│┼é─ç".
        for locale, folder in (("pl_PL.UTF-8", "Za\u017c\u00f3\u0142\u0107"), ("fr_FR.UTF-8", "R\u00e9seau")):
            with self.subTest(locale=locale):
                self.write("tpl.dpk", TEMPLATE)
                out = self.dir / folder / "D290" / "MyWidgets.dpk"
                env = dict(self.locale_env(locale), TERM="xterm")
                proc, data = self.run_on_pty(["-t", "tpl.dpk", "-o", out], env, stdin_too=True)
                proc.wait(timeout=60)
                self.assertEqual(proc.returncode, 0)
                cells = parse_console(data.decode("utf-8", "replace"))
                # Found whole, in the saved path's own colour.
                self.assertEqual({fg for fg, _ in self.colours_of(cells, shown(out))}, {GREEN})

    def test_redirected_text_is_in_the_consoles_code_page(self):
        # What cmd's `type` and `for /f`, MSBuild and .NET decode: the console's code page,
        # the OEM one of the system where the program has none; after chcp 65001, UTF-8.
        shutil.copy(self.exe, self.dir / "vorlex.exe")
        self.write("tpl.dpk", TEMPLATE)
        for locale, folder, code_page in (("pl_PL.UTF-8", "Za\u017c\u00f3\u0142\u0107", 852),
                                          ("ru_RU.UTF-8", "\u041f\u0440\u043e\u0435\u043a\u0442", 866)):
            env = dict(self.locale_env(locale), TERM="xterm")
            expected = saved(self.dir / folder / "x.dpk")
            with self.subTest(locale=locale, console=False):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "%s/x.dpk" % folder, env=env)
                self.assertEqual((result.code, result.out), (0, expected.encode("cp%d" % code_page)))
            for chcp, codec in (("", "cp%d" % code_page), ("chcp 65001 >nul & ", "utf-8")):
                with self.subTest(locale=locale, console=True, chcp=chcp):
                    line = r"%svorlex.exe -t tpl.dpk -o %s\x.dpk > log.txt" % (chcp, folder)
                    proc, _ = self.run_on_pty([], env, stdin_too=True, program=["cmd", "/c", line])
                    self.assertEqual(proc.wait(timeout=60), 0)
                    self.assertEqual((self.dir / "log.txt").read_bytes(), expected.encode(codec))

    def test_help_colours_only_its_tags(self):
        code, cells = self.run_in_console("-h")
        self.assertEqual(code, 0)
        self.assertEqual(self.colours_of(cells, "case-sensitive"), {(CYAN, None)})
        self.assertEqual(self.colours_of(cells, "<DESCRIPTION>"), {(YELLOW, None)})
        self.assertEqual(self.colours_of(cells, "Mandatory arguments"), {(None, None)})


def configure():
    """Takes this harness's options from the command line; gives the rest, for unittest."""
    global EXE, AUTHOR, HOME_PAGE, EXE_NAME, EMULATOR, OS_SHORT, RAW_LAUNCHER, FILE_HOLDER, TIMER_SAVE, VERSION
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--emulator", default="", help="command that runs the executable (Wine)")
    parser.add_argument("--raw-launcher", default=None, help="Windows helper that passes a raw command line")
    parser.add_argument("--file-holder", default=None, help="Windows helper that holds a file open")
    parser.add_argument("--timer-save", default=None, help="POSIX helper: a save with a SIGALRM handler")
    parser.add_argument("--author", default=AUTHOR)
    parser.add_argument("--home-page", default=HOME_PAGE)
    parser.add_argument("--version", default=VERSION, help="the project's version, major.minor")
    options, rest = parser.parse_known_args()
    # The valgrind leg runs the same tests against the dynamically linked build beside it.
    EXE = pathlib.Path(os.environ.get("VORLEX_E2E_EXE") or options.exe).resolve()
    EXE_NAME = EXE.name
    EMULATOR = shlex.split(options.emulator)
    RAW_LAUNCHER = options.raw_launcher
    FILE_HOLDER = options.file_holder
    TIMER_SAVE = options.timer_save
    OS_SHORT = "Win" if WINDOWS else "Linux"
    AUTHOR = options.author
    HOME_PAGE = options.home_page
    VERSION = options.version
    return rest


def main():
    unittest.main(argv=[sys.argv[0]] + configure(), verbosity=2)


if __name__ == "__main__":
    main()
