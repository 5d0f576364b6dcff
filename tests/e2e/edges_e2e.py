#!/usr/bin/env python3
"""End-to-end tests of vorlex under hostile and unlucky use: streams and devices as
output, links, signals, resource limits, files that change or fail while read, names
at the file system's limits and, on Windows, the system's own path rules.

Each test meets the fault the way a user does: the real signal, limit, link, device
or file system. Usage: as vorlex_e2e.py.
"""

import contextlib
import errno
import functools
import itertools
import os
import pathlib
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import vorlex_e2e as e2e  # noqa: E402
from vorlex_e2e import (FOLDER_NOT_FILE, NOT_A_DIRECTORY, TEMPLATE, VorlexTestCase, error_lines, model_output,  # noqa: E402
                        posix_only, save_failed, saved, shown)

HERE = pathlib.Path(__file__).resolve().parent
WINDOWS = e2e.WINDOWS
DPK = model_output(TEMPLATE, [b""] * 4)


def root_only(test):
    return unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0,
                               "needs root: a second user, a mount or a real limit")(test)


@contextlib.contextmanager
def repeated_in_background(step):
    """Runs step(k) for k = 1, 2, ... on a thread of its own while the block runs."""
    stop = threading.Event()

    def loop():
        for k in itertools.count(1):
            if stop.is_set():
                return
            step(k)
    thread = threading.Thread(target=loop)
    thread.start()
    try:
        yield
    finally:
        stop.set()
        thread.join()


def temporaries(directory):
    """The temporary files a save leaves beside its output."""
    return sorted(p.name for p in pathlib.Path(directory).iterdir() if ".tmp-" in p.name)


@posix_only("standard streams named as files are a POSIX matter")
class StreamOutputTest(VorlexTestCase):
    """Names of open streams are written into, never replaced."""

    OLD = b"a\nb\n"

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def test_standard_output_appended_to_a_file(self):
        log = self.write("log.txt", self.OLD)
        inode = log.stat().st_ino
        for name in ("/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"):
            with self.subTest(name=name):
                log.write_bytes(self.OLD)
                with open(log, "ab") as out:
                    result = self.run_vorlex("-t", "tpl.dpk", "-o", name, stdout=out)
                self.assertEqual(result.code, 0)
                self.assertEqual(log.read_bytes(), self.OLD + DPK + saved(name).encode())
                self.assertEqual(log.stat().st_ino, inode)
                self.assertEqual(temporaries(self.dir), [])

    def test_a_link_to_standard_output_is_standard_output(self):
        # What the name is when opened counts, not how it is spelt.
        os.symlink("/dev/stdout", self.dir / "out.dpk")
        log = self.write("log.txt", self.OLD)
        with open(log, "ab") as out:
            result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", stdout=out)
        self.assertEqual(result.code, 0)
        self.assertEqual(log.read_bytes(), self.OLD + DPK + saved(self.dir / "out.dpk").encode())
        self.assertTrue((self.dir / "out.dpk").is_symlink())

    def test_standard_error_and_other_descriptors(self):
        log = self.write("log.txt", self.OLD)
        for name, fd in (("/dev/stderr", 2), ("/dev/fd/5", 5), ("/proc/self/fd/5", 5)):
            with self.subTest(name=name):
                log.write_bytes(self.OLD)
                with open(log, "ab") as stream:
                    if fd == 2:
                        proc = subprocess.run(self.command("-t", "tpl.dpk", "-o", name), cwd=self.dir, env=self.env,
                                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stream)
                    else:
                        os.dup2(stream.fileno(), 5)
                        try:
                            proc = subprocess.run(self.command("-t", "tpl.dpk", "-o", name), cwd=self.dir,
                                                  env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                                  stderr=subprocess.PIPE, pass_fds=(5,))
                        finally:
                            os.close(5)
                self.assertEqual((proc.returncode, proc.stdout), (0, saved(name).encode()))
                self.assertEqual(log.read_bytes(), self.OLD + DPK)

    def test_standard_output_to_a_pipe(self):
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "/dev/stdout")
        self.assertEqual((result.code, result.out), (0, DPK + saved("/dev/stdout").encode()))

    def test_a_stream_into_the_template_itself_is_refused(self):
        # Appended to, the template would grow for as long as it was read: refused before
        # a byte is written, whether the template is read whole at once or takes many
        # reads. Another name of the same file is the same file.
        for size in (3, 300_000):
            template = b"x\r\n" * (size // 3)
            for name in ("/dev/stdout", "/proc/self/fd/9", "/dev/fd/9"):
                with self.subTest(size=size, name=name):
                    tpl = self.write("loop.dpk", template)
                    alias = self.dir / "alias.dpk"
                    os.link(tpl, alias)
                    self.addCleanup(alias.unlink, missing_ok=True)
                    to_stdout = name == "/dev/stdout"
                    with open(tpl, "ab") as stream:
                        os.dup2(stream.fileno(), 9)
                        try:
                            proc = subprocess.run(self.command("-t", "alias.dpk", "-o", name), cwd=self.dir,
                                                  env=self.env, stdin=subprocess.DEVNULL, pass_fds=(9,),
                                                  stdout=stream if to_stdout else subprocess.PIPE,
                                                  stderr=subprocess.PIPE, timeout=60)
                        finally:
                            os.close(9)
                    alias.unlink()
                    message = save_failed(name, 'Cannot write file "%s": it is the template file itself, which '
                                                "would grow for as long as it was read" % name).encode()
                    self.assertEqual(proc.returncode, 1)
                    self.assertEqual(tpl.read_bytes(), template + (message if to_stdout else b""))
                    self.assertEqual(proc.stdout or b"", b"" if to_stdout else message)


@posix_only("symbolic links and sticky folders are POSIX matters")
class LinkTest(VorlexTestCase):
    """Links mean what the kernel makes of them, and another user's link in a shared
    folder is not followed."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def shared_folder(self):
        """A folder like /tmp: world-writable and sticky, owned by root."""
        os.chmod(self.dir, 0o755)
        shared = self.dir / "shared"
        shared.mkdir()
        os.chmod(shared, 0o1777)
        return shared

    def secret(self):
        private = self.dir / "private"
        private.mkdir(mode=0o700)
        path = private / "secret"
        path.write_bytes(b"root's own file\n")
        return path

    @root_only
    def test_another_users_link_in_a_shared_folder_is_not_followed(self):
        shared, secret = self.shared_folder(), self.secret()
        link = shared / "pkg.dpk"
        subprocess.run(e2e.as_user("ln", "-s", str(secret), str(link)), check=True)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", link)
        reason = ('Cannot create file "%s": Not following a symbolic link that another user made in a shared folder'
                  % link)
        self.assertOutput(result, save_failed(link, reason), 1)
        self.assertEqual(secret.read_bytes(), b"root's own file\n")
        self.assertTrue(link.is_symlink())
        self.assertEqual(temporaries(shared), [])

    @root_only
    def test_links_that_the_kernel_would_follow_are_followed(self):
        shared = self.shared_folder()
        own = self.dir / "own.dpk"
        own.write_bytes(b"old\n")
        # Made by the caller in the shared folder; made by nobody in a folder nobody owns.
        os.symlink(own, shared / "mine.dpk")
        theirs = self.dir / "theirs"
        theirs.mkdir()
        os.chown(theirs, e2e.NOBODY, e2e.NOBODY)
        os.chmod(theirs, 0o1777)
        subprocess.run(e2e.as_user("ln", "-s", str(own), str(theirs / "pkg.dpk")), check=True)
        plain = self.dir / "plain"
        plain.mkdir()
        os.chmod(plain, 0o777)
        subprocess.run(e2e.as_user("ln", "-s", str(own), str(plain / "pkg.dpk")), check=True)
        for link in (shared / "mine.dpk", theirs / "pkg.dpk", plain / "pkg.dpk"):
            with self.subTest(link=link):
                own.write_bytes(b"old\n")
                result = self.run_vorlex("-t", "tpl.dpk", "-o", link)
                self.assertOutput(result, saved(link), 0)
                self.assertEqual(own.read_bytes(), DPK)
                self.assertTrue(link.is_symlink())

    def test_dot_dot_after_a_link_goes_where_the_kernel_goes(self):
        elsewhere = self.dir / "elsewhere"
        (elsewhere / "dir").mkdir(parents=True)
        (elsewhere / "t.dpk").write_bytes(b"elsewhere <LIBSUFFIX>\n")
        work = self.dir / "work"
        work.mkdir()
        (work / "t.dpk").write_bytes(b"here <LIBSUFFIX>\n")
        mine = work / "pkg.dpk"
        mine.write_bytes(b"my own package\n")
        os.symlink(elsewhere / "dir", work / "ld")
        result = self.run_vorlex("-t", "ld/../t.dpk", "-o", "ld/../pkg.dpk", "-s", "X", cwd=work)
        self.assertOutput(result, saved(elsewhere / "pkg.dpk"), 0)
        self.assertEqual((elsewhere / "pkg.dpk").read_bytes(), b"elsewhere X\r\n")
        self.assertEqual(mine.read_bytes(), b"my own package\n")

    def test_dot_dot_after_a_link_that_leads_nowhere(self):
        work = self.dir / "work"
        work.mkdir()
        os.symlink(self.dir / "missing" / "dir", work / "ld")
        (work / "t.dpk").write_bytes(b"x")
        result = self.run_vorlex("-t", "ld/../t.dpk", "-o", "out.dpk", cwd=work)
        self.assertEqual(result.code, 1)
        self.assertIn(b'does not exists!', result.out)
        self.assertFalse((work / "out.dpk").exists())


# A user who swaps two names of a folder again and again (renameat2 RENAME_EXCHANGE),
# until the file `stop` appears or a minute has passed.
SWAPPER = r"""
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
a, b, stop = (p.encode() for p in sys.argv[1:4])
deadline = time.monotonic() + 60
while not os.path.exists(stop) and time.monotonic() < deadline:
    libc.renameat2(-100, a, -100, b, 2)
"""


@posix_only("another user's links and the kernel's descriptors are POSIX matters")
class SaveRaceTest(VorlexTestCase):
    """What stands under a name can change between a look and an act: the save acts on
    what it looked at, or on nothing."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    @root_only
    @unittest.skipIf(e2e.WRAPPER, "a race with another user's swaps needs the program at full speed")
    def test_another_user_swapping_a_socket_and_a_link_to_a_private_file(self):
        os.chmod(self.dir, 0o755)
        shared = self.dir / "shared"
        shared.mkdir()
        os.chmod(shared, 0o1777)
        private = self.dir / "private"
        private.mkdir(mode=0o700)
        secret = private / "secret"
        secret.write_bytes(b"root's own file\n")
        out, other, stop = shared / "pkg.dpk", shared / "other", self.dir / "stop"
        # nobody's socket under the output's name, and nobody's link to the private file.
        subprocess.run(e2e.as_user(sys.executable, "-c", "import socket, sys; socket.socket(socket.AF_UNIX)"
                                    ".bind(sys.argv[1])", str(out)), check=True)
        subprocess.run(e2e.as_user("ln", "-s", str(secret), str(other)), check=True)
        swapper = subprocess.Popen(e2e.as_user(sys.executable, "-c", SWAPPER, str(out), str(other), str(stop)))
        outcomes = {}
        try:
            for _ in range(300):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", out)
                self.assertEqual(result.code, 1, result.text)
                reason = result.text.split("Error: ")[-1].split(": ")[-1].strip()
                outcomes[reason] = outcomes.get(reason, 0) + 1
        finally:
            stop.touch()
            swapper.wait(timeout=60)
        self.assertEqual(secret.read_bytes(), b"root's own file\n")
        self.assertEqual(temporaries(shared), [])
        # Refused as a socket, or as another user's link; never written through.
        self.assertLessEqual(set(outcomes), {"No such device or address",
                                             "Not following a symbolic link that another user made in a shared folder",
                                             "Too many levels of symbolic links"}, outcomes)

    def test_another_process_s_output_opened_for_appending_is_appended_to(self):
        log = self.write("build.log", b"earlier lines\n")
        # The shell's own standard output, named through its process's descriptors.
        command = shlex.join(str(part) for part in self.command("-t", "tpl.dpk")) + " -o /proc/$$/fd/1; true"
        with open(log, "ab") as out:
            proc = subprocess.run(["bash", "-c", command], cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=subprocess.PIPE)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        data = log.read_bytes()
        self.assertTrue(data.startswith(b"earlier lines\n" + DPK), data[:200])
        self.assertRegex(data[len(b"earlier lines\n" + DPK):].decode(), r"^File saved: /proc/\d+/fd/1\r\n$")

    @unittest.skipIf(e2e.WRAPPER, "a race with a re-pointed link needs the program at full speed")
    def test_a_folder_link_re_pointed_during_saves(self):
        data = big_template(8)
        self.write("big.dpk", data)
        new = big_output(8)
        d1, d2, cur = self.dir / "d1", self.dir / "d2", self.dir / "cur"
        d1.mkdir()
        d2.mkdir()
        os.symlink("d1", cur)

        def re_point(k):
            os.symlink("d2" if k % 2 else "d1", self.dir / "cur.new")
            os.replace(self.dir / "cur.new", cur)
        failures = []
        with repeated_in_background(re_point):
            for _ in range(100):
                result = self.run_vorlex("-t", "big.dpk", "-o", "cur/pkg.dpk")
                if result.code != 0:
                    failures.append(result.text)
        self.assertEqual(failures, [])
        for folder in (d1, d2):
            self.assertEqual(temporaries(folder), [])
            if (folder / "pkg.dpk").exists():
                self.assertEqual((folder / "pkg.dpk").read_bytes(), new)

    @root_only
    def test_a_team_member_keeps_the_team_s_group(self):
        team = 64200
        os.chmod(self.dir, 0o755)
        shared = self.dir / "team"
        shared.mkdir()
        os.chown(shared, 0, team)
        os.chmod(shared, 0o775)  # not set-group-ID: a new file there gets its maker's group
        out = shared / "pkg.dpk"
        out.write_bytes(b"old\r\n")
        os.chown(out, 0, team)
        os.chmod(out, 0o664)
        tpl = self.dir / "tpl.dpk"
        os.chmod(tpl, 0o644)
        self.unprivileged()
        for member in (64201, 64202):
            with self.subTest(member=member):
                wrap = e2e.as_user(uid=member, groups=[team])
                result = self.run_vorlex("-t", tpl, "-o", out, wrap=wrap)
                self.assertOutput(result, saved(out), 0)
                st = out.stat()
                self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (member, team, 0o664))
                self.assertEqual(out.read_bytes(), DPK)


def big_template(megabytes, letter=b"x"):
    """Megabytes of short LF lines: slow enough to save that a signal or a rival finds the save at work."""
    return (letter * 63 + b"\n") * (megabytes * 16384)


@functools.lru_cache(maxsize=None)
def big_output(megabytes, letter=b"x"):
    """What big_template(megabytes, letter) saves to with no values, from the model: worked
    out once per process, as the model takes seconds over megabytes and the sweeps ask for
    it again and again."""
    return model_output(big_template(megabytes, letter), [b""] * 4)


@posix_only("signals and resource limits are POSIX matters")
@unittest.skipIf(e2e.WRAPPER, "under a checker the signals and limits meet the checker, not the program")
class SignalAndLimitTest(VorlexTestCase):

    OLD = b"the user's own package\r\n"

    # Every signal whose default action ends the process and that a person, a shell or a
    # limit sends, and which a process can catch.
    ENDING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGALRM, signal.SIGUSR1,
                      signal.SIGUSR2, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF)

    def save_time(self, template):
        """How long one save of the template takes here, in seconds."""
        start = time.monotonic()
        result = self.run_vorlex("-t", template, "-o", "timing.dpk")
        self.assertEqual(result.code, 0)
        (self.dir / "timing.dpk").unlink()
        return time.monotonic() - start

    def save_and_signal(self, signum, template, delay, preexec=None):
        """Starts a save, sends the signal after `delay` seconds; gives the wait status."""
        proc = subprocess.Popen(self.command("-t", template, "-o", "out.dpk"), cwd=self.dir, env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                preexec_fn=preexec)
        time.sleep(delay)
        try:
            os.kill(proc.pid, signum)
        except ProcessLookupError:
            pass
        _, status = os.waitpid(proc.pid, 0)
        proc.returncode = 0  # reaped here, for the status's core-dump bit
        self.assertEqual(proc.stderr.read(), b"")
        proc.stderr.close()
        return status

    def sweep(self, signum, check_left, eighths=range(9)):
        """Sends the signal at moments swept over a save of a large template over an old
        output (the given eighths of one save's time); after each, the output is old or
        new, and `check_left` judges what was left beside it."""
        # The moments are fractions of one save's own time, so a smaller template is
        # swept as finely as a large one.
        data = big_template(16)
        template = self.write("big.dpk", data)
        new = big_output(16)
        whole = self.save_time(template)

        def no_core():
            import resource
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        ended = 0
        for delay in [whole * k / 8 for k in eighths]:
            with self.subTest(signal=signum.name, delay=round(delay, 3)):
                (self.dir / "out.dpk").write_bytes(self.OLD)
                status = self.save_and_signal(signum, template, delay, no_core)
                left = {name: (self.dir / name).read_bytes() for name in temporaries(self.dir)}
                for name in left:
                    (self.dir / name).unlink()
                output = (self.dir / "out.dpk").read_bytes()
                check_left(left, output, new)
                if os.WIFSIGNALED(status):
                    ended += 1
                    # Ended by that signal, as the shell sees it: 128 + its number.
                    self.assertEqual(os.WTERMSIG(status), signum)
                    self.assertIn(output, (self.OLD, new))
                else:
                    self.assertEqual(os.WEXITSTATUS(status), 0)
                    self.assertEqual(output, new)
        self.assertGreater(ended, 0, "no save was caught while it ran")

    def test_catchable_ending_signals_at_swept_moments_leave_nothing_behind(self):
        # Every signal at three moments, and every moment for three or four signals: they
        # all take the one handler. The moments that matter most, the naming and the
        # rename, are CommitMomentTest's, sent there as the program enters the call.
        for k, signum in enumerate(self.ENDING_SIGNALS):
            self.sweep(signum, lambda left, output, new: self.assertEqual(left, {}), eighths=(k % 9, (k + 3) % 9,
                                                                                                (k + 6) % 9))

    def test_sigkill_at_swept_moments_leaves_at_most_the_whole_new_file(self):
        # SIGKILL cannot be caught: killed between the moment the new file gets its name
        # and the moment it takes the output's place, it stays beside the old output,
        # whole. Never a part of it, and never beside the new output.
        def check(left, output, new):
            self.assertLessEqual(len(left), 1, sorted(left))
            for name, data in left.items():
                self.assertRegex(name, r"^\.out\.dpk\.tmp-[A-Za-z0-9]{6}$")
                self.assertEqual(data, new)
                self.assertEqual(output, self.OLD)
        self.sweep(signal.SIGKILL, check)

    @unittest.skipIf(os.environ.get("VORLEX_E2E_SANITIZED"), "AddressSanitizer turns core dumps off")
    def test_a_signal_that_dumps_core_still_does(self):
        data = big_template(32)
        template = self.write("big.dpk", data)
        whole = self.save_time(template)

        def allow_core():
            import resource
            resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        dumped = 0
        for k in range(1, 4):
            status = self.save_and_signal(signal.SIGQUIT, template, whole * k / 8, allow_core)
            for core in self.dir.glob("core*"):
                core.unlink()
            self.assertEqual(temporaries(self.dir), [])
            if os.WIFSIGNALED(status):
                self.assertEqual(os.WTERMSIG(status), signal.SIGQUIT)
                dumped += os.WCOREDUMP(status)
        if dumped == 0 and pathlib.Path("/proc/sys/kernel/core_pattern").read_text().startswith("|"):
            self.skipTest("cores go to a program here, which may refuse them")
        self.assertGreater(dumped, 0, "SIGQUIT no longer dumps core")

    def test_a_cpu_limit_leaves_nothing_behind(self):
        # A limit of one second of processor time: a soft one sends SIGXCPU, and one that
        # is also the hard limit (what the shell's ulimit -t sets) SIGKILL.
        import resource
        # More than a second of processor time to save on a fast machine: lines of
        # placeholders (512 MB), as plain lines are saved at the speed of a copy.
        data = (b"<LIBPREFIX>" * 5 + b"x\n") * (512 * 1024 * 1024 // 57)
        template = self.write("big.dpk", data)
        del data
        for soft, hard in ((1, 3), (1, 1)):
            with self.subTest(soft=soft, hard=hard):
                (self.dir / "out.dpk").write_bytes(self.OLD)

                def limit():
                    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                    resource.setrlimit(resource.RLIMIT_CPU, (soft, hard))
                result = self.run_vorlex("-t", template, "-o", "out.dpk", "-p", "P", preexec=limit)
                self.assertEqual(temporaries(self.dir), [])
                if result.code == 0:
                    self.skipTest("this machine saves 512 MB of placeholders in under a second of processor time")
                self.assertIn(result.code, (-signal.SIGXCPU, -signal.SIGKILL))
                self.assertEqual((self.dir / "out.dpk").read_bytes(), self.OLD)

    def test_an_ignored_hang_up_stays_ignored(self):
        data = big_template(16)
        template = self.write("big.dpk", data)
        expected = big_output(16)
        whole = self.save_time(template)

        def ignore_hangup():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        sent = 0
        # The hang-up comes at moments spread over a run: the run ignores it whenever it
        # comes, its save included.
        for k in range(1, 9):
            proc = subprocess.Popen(self.command("-t", template, "-o", "out.dpk"), cwd=self.dir, env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    preexec_fn=ignore_hangup)
            time.sleep(whole * k / 9)
            if proc.poll() is None:
                proc.send_signal(signal.SIGHUP)
                sent += 1
            out, err = proc.communicate(timeout=60)
            self.assertEqual((proc.returncode, out, err), (0, saved(self.dir / "out.dpk").encode(), b""))
            self.assertEqual((self.dir / "out.dpk").read_bytes(), expected)
            self.assertEqual(temporaries(self.dir), [])
        self.assertGreater(sent, 0, "no run was caught while it ran")

    @root_only
    @unittest.skipIf(os.environ.get("VORLEX_E2E_SANITIZED"), "a sanitizer's own threads meet the limit first")
    def test_threads_that_cannot_be_started(self):
        # A process limit for a user who runs nothing else: no thread beyond the first can
        # be had, and a large job needs none. The limit counts threads, and holds only for a
        # non-root user.
        import resource

        def few_processes():
            resource.setrlimit(resource.RLIMIT_NPROC, (4, 4))
        # A large template with a placeholder on every line.
        data = (b"x" * 50 + b"<LIBPREFIX>\n") * (8 * 16384)
        template = self.write("big.dpk", data)
        # A user of its own, whom no test running beside this one counts against the limit.
        wrap = self.unprivileged(uid=64123)
        expected = model_output(data, [b"", b"P", b"", b""])
        for _ in range(3):
            result = self.run_vorlex("-t", template, "-o", "out.dpk", "-p", "P", wrap=wrap, preexec=few_processes)
            self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
            self.assertEqual((self.dir / "out.dpk").read_bytes(), expected)


def traced(signame, syscalls, when=None):
    """strace's start of a command line that sends the signal to the program as it enters
    the first (or the `when`th) of those system calls, before the call does anything."""
    inject = "inject=%s:signal=%s" % (",".join(syscalls), signame) + (":when=%d" % when if when else "")
    return ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + ",".join(syscalls), "-e", inject]


def traced_env(env):
    """The environment for a run under strace: LeakSanitizer cannot look at a process
    that another traces, and would fail the run at its end."""
    if not os.environ.get("VORLEX_E2E_SANITIZED"):
        return env
    return dict(env, ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


RENAMES = ("renameat", "renameat2", "rename")
LINKS = ("linkat", "link")


@posix_only("signals at chosen system calls are a POSIX matter")
@unittest.skipIf(e2e.WRAPPER, "under a checker the signals meet the checker, not the program")
@unittest.skipUnless(shutil.which("strace"), "needs strace")
class CommitMomentTest(VorlexTestCase):
    """Signals at the moments of a save that matter: as the new file is named, and as it
    takes the output's place. A real signal, sent by strace as the program enters the
    call, so that the moment is the same on any machine."""

    OLD = b"the user's own package\r\n"

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def save(self, signame, syscalls, *args, when=None, output="out.dpk"):
        return self.run_vorlex("-t", "tpl.dpk", "-o", output, *args, wrap=traced(signame, syscalls, when))

    def test_sigkill_at_the_rename_leaves_the_old_output_and_the_whole_new_file(self):
        for old in (self.OLD, None):
            with self.subTest(old_output=old is not None):
                out = self.dir / "out.dpk"
                if old is not None:
                    out.write_bytes(old)
                result = self.save("KILL", RENAMES)
                self.assertEqual(result.code, -signal.SIGKILL)
                left = temporaries(self.dir)
                self.assertEqual(len(left), 1, left)
                self.assertRegex(left[0], r"^\.out\.dpk\.tmp-[A-Za-z0-9]{6}$")
                self.assertEqual((self.dir / left[0]).read_bytes(), DPK)
                if old is None:
                    self.assertFalse(out.exists())
                else:
                    self.assertEqual(out.read_bytes(), old)
                    out.unlink()
                (self.dir / left[0]).unlink()

    def test_sigkill_before_the_new_file_is_named_leaves_nothing(self):
        # On a file system with nameless files: /tmp's and the build's here.
        out = self.write("out.dpk", self.OLD)
        result = self.save("KILL", LINKS)
        self.assertEqual(result.code, -signal.SIGKILL)
        self.assertEqual(out.read_bytes(), self.OLD)
        self.assertEqual(temporaries(self.dir), [])

    def test_a_catchable_signal_at_the_commit_waits_until_the_output_is_saved(self):
        for signame, syscalls in (("TERM", LINKS), ("TERM", RENAMES), ("INT", RENAMES), ("HUP", RENAMES)):
            with self.subTest(signal=signame, at=syscalls[0]):
                out = self.write("out.dpk", self.OLD)
                result = self.save(signame, syscalls)
                # The signal ends the run once the new file is the output, before the
                # message: the output is whole and new, and nothing is beside it.
                self.assertEqual(result.code, -getattr(signal, "SIG" + signame))
                self.assertEqual(out.read_bytes(), DPK)
                self.assertEqual(temporaries(self.dir), [])

    def test_a_signal_while_folders_are_made_leaves_no_file(self):
        # The folders made so far stay, as mkdir -p leaves them; no file is left in them.
        self.write("keep/old.txt", b"x")
        deep = "/".join(["n%d" % k for k in range(300)])
        for signame, when in (("TERM", 1), ("TERM", 150), ("INT", 300)):
            with self.subTest(signal=signame, folder=when):
                shutil.rmtree(self.dir / "keep" / "new", ignore_errors=True)
                result = self.save(signame, ("mkdir", "mkdirat"), when=when, output="keep/new/%s/out.dpk" % deep)
                self.assertEqual(result.code, -getattr(signal, "SIG" + signame))
                files = [p for p in self.listing() if not (self.dir / p).is_dir()]
                self.assertEqual(files, ["keep/old.txt", "tpl.dpk"])
                self.assertTrue((self.dir / "keep" / "new").is_dir())


@posix_only("folders made and names refused by the POSIX kernel")
class FolderTest(VorlexTestCase):
    """Folders made stay, as mkdir -p leaves them: another run may be saving into them.
    A name that cannot be saved, or a template that cannot be read, makes none."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)
        self.write("keep/old.txt", b"x")

    def test_a_name_too_long_is_refused_before_any_folder_is_made(self):
        limit = os.pathconf(self.dir, "PC_NAME_MAX")
        long_path = "/".join(["ab"] * 1400) + "/out.dpk"  # parts that fit, a whole that does not
        for name in ("nf/a/b/" + "n" * (limit + 45) + ".dpk", "nf/" + "d" * (limit + 1) + "/out.dpk",
                     "keep/" + long_path):
            with self.subTest(name=name[:40]):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
                full = str(self.dir / name)
                self.assertOutput(result, save_failed(full, 'Cannot create file "%s": File name too long' % full), 1)
                self.assertEqual(self.listing(), ["keep", "keep/old.txt", "tpl.dpk"])

    def test_a_failed_save_leaves_the_folders_it_made(self):
        out = self.dir / "keep" / "new" / "deeper" / "out.dpk"
        self.write("keep/big.dpk", e2e.lf_template(8000))  # 88 KB out, past a limit of 16 KB
        result = self.run_vorlex("-t", "keep/big.dpk", "-o", out, preexec=e2e.limit_file_size(16384))
        self.assertOutput(result, save_failed(out, 'Cannot write file "%s": File too large' % out), 1)
        self.assertEqual(self.listing(), ["keep", "keep/big.dpk", "keep/new", "keep/new/deeper", "keep/old.txt",
                                          "tpl.dpk"])

    def test_a_template_that_cannot_be_read_makes_no_folder(self):
        if not os.path.exists("/proc/self/mem"):
            self.skipTest("no /proc here")
        result = self.run_vorlex("-t", "/proc/self/mem", "-o", "keep/new/out.dpk")
        self.assertEqual(result.code, 1, result.text)
        self.assertEqual(self.listing(), ["keep", "keep/old.txt", "tpl.dpk"])

    def start_traced(self, output, inject):
        """vorlex saving `output`, under strace with the injection given (a delay, a failure)."""
        command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + ",".join(RENAMES + LINKS),
                   "-e", inject] + self.command("-t", "tpl.dpk", "-o", output)
        return subprocess.Popen(command, cwd=str(self.dir), env=traced_env(self.env), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    @unittest.skipIf(e2e.WRAPPER, "the delays are the program's system calls, not a checker's")
    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    def test_a_failing_run_leaves_the_folder_that_a_valid_run_saves_into(self):
        # The failing run's rename fails late; the valid run is still naming its file in
        # the folder then. Whatever the order, the valid run saves and the folder stays.
        failing = self.start_traced("n/A.dpk", "inject=%s:error=EIO:delay_enter=1000000" % ",".join(RENAMES))
        valid = self.start_traced("n/B.dpk", "inject=%s:delay_enter=1500000" % ",".join(LINKS))
        out, _ = valid.communicate(timeout=120)
        self.assertEqual((valid.returncode, out), (0, saved(self.dir / "n" / "B.dpk").encode()))
        failing.communicate(timeout=120)
        self.assertEqual(failing.returncode, 1)
        self.assertEqual((self.dir / "n" / "B.dpk").read_bytes(), DPK)
        self.assertEqual(sorted(p.name for p in (self.dir / "n").iterdir()), ["B.dpk"])

    @unittest.skipIf(e2e.WRAPPER, "the delays are the program's system calls, not a checker's")
    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    def test_a_folder_swapped_for_a_link_takes_nothing_from_where_it_leads(self):
        self.write("victim/n2/n3/theirs.txt", b"theirs")
        os.remove(self.dir / "victim" / "n2" / "n3" / "theirs.txt")  # victim/n2/n3 is there, empty
        failing = self.start_traced("n1/n2/n3/out.dpk", "inject=%s:error=EIO:delay_enter=1000000" % ",".join(RENAMES))
        # Once the run has made its folders, n1 becomes a link to victim/.
        for _ in range(2000):
            if (self.dir / "n1" / "n2" / "n3").is_dir() or failing.poll() is not None:
                break
            time.sleep(0.005)
        os.rename(self.dir / "n1", self.dir / "n1.made")
        os.symlink(self.dir / "victim", self.dir / "n1")
        failing.communicate(timeout=120)
        self.assertEqual(failing.returncode, 1)
        self.assertTrue((self.dir / "victim" / "n2" / "n3").is_dir())
        self.assertTrue((self.dir / "n1.made" / "n2" / "n3").is_dir())
        self.assertEqual(temporaries(self.dir / "n1.made" / "n2" / "n3"), [])


def acl_of(path):
    """The access ACL of a file as getfacl shows it, without its header."""
    proc = subprocess.run(["getfacl", "-n", "-c", "-p", str(path)], capture_output=True, text=True, check=True)
    return [line for line in proc.stdout.splitlines() if line]


@posix_only("POSIX ACLs and extended attributes are Linux matters")
@unittest.skipUnless(shutil.which("setfacl") and shutil.which("getfacl"), "needs the acl package")
class AccessTest(VorlexTestCase):
    """A replaced output grants what the old one did, never more: its ACL and its user
    attributes stay, and an ACL that the folder hands down does not widen it."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def setfacl(self, *args):
        proc = subprocess.run(["setfacl"] + list(args), capture_output=True, text=True)
        if proc.returncode != 0:
            self.skipTest("no ACLs on this file system: " + proc.stderr.strip())

    def test_the_acl_and_user_attributes_of_a_replaced_file_stay(self):
        out = self.write("out.dpk", b"old\r\n")
        os.chmod(out, 0o640)
        self.setfacl("-m", "user:64201:rw-,group::r--,group:64202:r--,mask::rw-", str(out))
        try:
            os.setxattr(out, "user.origin", b"build server")
        except OSError as error:
            self.skipTest("no user attributes here: %s" % error)
        before = acl_of(out)
        self.assertIn("user:64201:rw-", before)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk")
        self.assertOutput(result, saved(out), 0)
        self.assertEqual(out.read_bytes(), DPK)
        self.assertEqual(acl_of(out), before)
        self.assertEqual(stat.S_IMODE(out.stat().st_mode), 0o660)  # the group bits are the mask's, as before
        self.assertEqual(os.getxattr(out, "user.origin"), b"build server")

    def test_an_acl_the_folder_hands_down_does_not_widen_a_file_without_one(self):
        folder = self.dir / "team"
        folder.mkdir()
        self.setfacl("-d", "-m", "user:64203:rwx,other::rwx", str(folder))
        out = folder / "out.dpk"
        out.write_bytes(b"old\r\n")
        subprocess.run(["setfacl", "-b", str(out)], check=True)  # no ACL of its own
        os.chmod(out, 0o640)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", out)
        self.assertOutput(result, saved(out), 0)
        self.assertEqual(acl_of(out), ["user::rw-", "group::r--", "other::---"])
        self.assertEqual(stat.S_IMODE(out.stat().st_mode), 0o640)
        # A new output takes what the folder hands down, as any new file there does.
        result = self.run_vorlex("-t", "tpl.dpk", "-o", folder / "new.dpk")
        self.assertOutput(result, saved(folder / "new.dpk"), 0)
        self.assertIn("user:64203:rwx", " ".join(acl_of(folder / "new.dpk")))

    @root_only
    def test_the_named_user_may_still_write_and_the_group_may_not(self):
        os.chmod(self.dir, 0o755)
        out = self.write("out.dpk", b"old\r\n")
        os.chown(out, 0, 64210)
        os.chmod(out, 0o640)
        self.setfacl("-m", "user:64211:rw-,group::r--,mask::rw-", str(out))
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk")
        self.assertOutput(result, saved(out), 0)

        def may_write(uid, groups=()):
            return subprocess.run(e2e.as_user("sh", "-c", 'test -w "$0"', str(out), uid=uid, groups=groups)
                                  ).returncode == 0
        self.assertTrue(may_write(64211))
        self.assertFalse(may_write(64212, groups=[64210]))

    @root_only
    def test_a_group_that_cannot_be_kept_widens_nothing(self):
        # root:64220 0606, saved by a user outside that group: the new file is that user's
        # group's, and neither its members nor 64220's (others now) may do more than before.
        os.chmod(self.dir, 0o777)
        out = self.write("out.dpk", b"old\r\n")
        os.chown(out, 0, 64220)
        os.chmod(out, 0o606)
        self.setfacl("-m", "group::---", str(out))  # a file system with ACLs or not, the same
        user = self.unprivileged(uid=64221)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk", wrap=user)
        self.assertOutput(result, saved(out), 0)
        self.assertEqual(out.read_bytes(), DPK)
        self.assertEqual((out.stat().st_uid, out.stat().st_gid), (64221, 64221))
        self.assertEqual(stat.S_IMODE(out.stat().st_mode), 0o600)
        self.assertEqual(acl_of(out), ["user::rw-", "group::---", "other::---"])


FAULTY_FS = HERE / "faulty_fs.py"
PLAIN_FS = HERE / "plain_fs.py"


def mount_fuse(test, script, *arguments):
    """Starts a FUSE file system of the tests' own on a folder in the test's folder; gives
    the mount point, its server and what unmounts it, or skips the test."""
    system_python = "/usr/bin/python3"
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        test.skipTest("mounting a FUSE file system needs root and /dev/fuse")
    if subprocess.run([system_python, "-c", "import fusepy"], capture_output=True).returncode != 0:
        test.skipTest("python3-fusepy is not installed")
    mount = test.dir / "disk"
    mount.mkdir()
    arguments = [str(a) for a in arguments]
    backing = [a for a in arguments if not a.startswith("--")]
    options = [a for a in arguments if a.startswith("--")]
    server = subprocess.Popen([system_python, str(script)] + backing + [str(mount)] + options,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def unmount():
        subprocess.run(["umount", "-l", str(mount)], capture_output=True)
        server.wait(timeout=30)
        server.stderr.close()
    return mount, server, unmount


def mount_plain(test):
    """A folder of the test's, seen through a FUSE file system without nameless files (as
    NFS is): gives the mount point and the backing folder, or skips the test."""
    backing = test.dir / "backing"
    backing.mkdir()
    (backing / ".ready").write_bytes(b"")
    mount, server, unmount = mount_fuse(test, PLAIN_FS, backing)
    deadline = time.monotonic() + 20
    while not (mount / ".ready").exists():
        if server.poll() is not None or time.monotonic() > deadline:
            test.skipTest("cannot mount FUSE here: %s" % server.stderr.read().decode(errors="replace"))
        time.sleep(0.05)
    test.addCleanup(unmount)
    os.remove(backing / ".ready")
    return mount, backing


class FailingFlushTest(VorlexTestCase):
    """A write that fails only as the new file is flushed or closed (a share that went
    away, a disk that filled behind a cache) leaves the old output and nothing beside it."""

    def test_a_flush_that_fails_leaves_the_old_output(self):
        backing = self.dir / "backing"
        backing.mkdir()
        (backing / "out.dpk").write_bytes(b"old\r\n")
        mount, server, unmount = mount_fuse(self, PLAIN_FS, backing, "--failing-flush")
        deadline = time.monotonic() + 20
        while not (mount / "out.dpk").exists():
            if server.poll() is not None or time.monotonic() > deadline:
                self.skipTest("cannot mount FUSE here: %s" % server.stderr.read().decode(errors="replace"))
            time.sleep(0.05)
        self.addCleanup(unmount)
        self.write("tpl.dpk", TEMPLATE)
        out = mount / "out.dpk"
        result = self.run_vorlex("-t", "tpl.dpk", "-o", out)
        self.assertOutput(result, save_failed(out, 'Cannot write file "%s": %s' % (shown(out), e2e.reason("Input/output error"))), 1)
        # The new file is marked for deletion, which Windows carries out as the process
        # ends. Wine's server closes an ended process's files a moment later, and FUSE
        # keeps a file removed while it is open as .fuse_hidden* until then.
        deadline = time.monotonic() + 30
        while WINDOWS and any(p.name.startswith(".fuse_hidden") for p in backing.iterdir()):
            if time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(sorted(p.name for p in backing.iterdir()), ["out.dpk"])
        self.assertEqual((backing / "out.dpk").read_bytes(), b"old\r\n")


@posix_only("a program's own signal handlers are a POSIX matter")
@unittest.skipIf(e2e.WRAPPER, "under a checker the signals meet the checker, not the program")
@unittest.skipUnless(shutil.which("strace"), "needs strace")
class OwnSignalHandlerTest(VorlexTestCase):
    """A program on the library whose own handler takes a signal keeps its save: the
    signal may not end it (a timer's tick, a profiler's sample)."""

    def test_a_timer_of_the_programs_own_keeps_a_named_pending_save(self):
        if not e2e.TIMER_SAVE:
            self.skipTest("the helper program is not built")
        mount, backing = mount_plain(self)
        # A tick at every write but the first, while the new file is pending under its name.
        command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
                   "-e", "inject=write:signal=ALRM:when=2+", e2e.TIMER_SAVE, str(mount / "saved.bin")]
        proc = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              env=traced_env(self.env))
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertRegex(proc.stdout, rb"^saved, ([6-9][0-9]|[1-9][0-9]{2,}) ticks\r\n$")
        self.assertEqual((backing / "saved.bin").read_bytes(), b"x" * (64 * 4096))
        self.assertEqual(sorted(p.name for p in backing.iterdir()), ["saved.bin"])



def mount_faulty(test):
    """Mounts the faulty file system in the test's folder for the test's time; gives the
    mount point, or skips the test."""
    mount, server, unmount = mount_fuse(test, FAULTY_FS)
    deadline = time.monotonic() + 20
    while not (mount / "damaged.dpk").exists():
        if server.poll() is not None or time.monotonic() > deadline:
            test.skipTest("cannot mount FUSE here: %s" % server.stderr.read().decode(errors="replace"))
        time.sleep(0.05)
    test.addCleanup(unmount)
    return mount


@posix_only("reads while another POSIX process writes")
class ChangingTemplateTest(VorlexTestCase):
    """A template that changes while vorlex reads it. One that is replaced by a rename,
    as editors, git and build tools write files, is read in one whole state; one that is
    rewritten in place may give a mix that no reader can tell, which the manual says."""

    @unittest.skipIf(e2e.WRAPPER, "a race with another writer needs the program at full speed")
    def test_template_replaced_while_read_gives_one_whole_content(self):
        a, b = big_template(6, b"a"), big_template(6, b"b")
        template = self.write("tpl.dpk", a)

        def replace(k):
            fresh = self.dir / ("fresh-%d" % (k % 2))
            fresh.write_bytes(a if k % 2 else b)
            os.replace(fresh, template)
        wanted = {big_output(6, b"a"), big_output(6, b"b")}
        with repeated_in_background(replace):
            for _ in range(20):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk")
                self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
                self.assertIn((self.dir / "out.dpk").read_bytes(), wanted)

    def test_a_template_that_never_stands_still_is_refused(self):
        # Its time of last change is later each time it is asked for: every read is
        # followed by another, up to a bound, and then the run says why it stopped.
        restless = mount_faulty(self) / "restless.dpk"
        out = self.write("out.dpk", b"old\r\n")
        result = self.run_vorlex("-t", restless, "-o", "new/out.dpk")
        self.assertOutput(result, 'EInOutError: Cannot read file "%s": it kept changing while it was read\r\n'
                          % restless, 1)
        self.assertEqual(out.read_bytes(), b"old\r\n")
        self.assertEqual(temporaries(self.dir / "new"), [])

    def test_a_stream_that_was_given_a_read_is_not_given_another(self):
        # A pipe keeps what it was given: the first read's output is there, and the run
        # says why it stopped instead of adding a second.
        restless = mount_faulty(self) / "restless.dpk"
        result = self.run_vorlex("-t", restless, "-o", "/dev/stdout", "-p", "My")
        self.assertOutput(result, "package MyRestless;\r\nend.\r\n"
                          'EInOutError: Cannot read file "%s": it changed while it was read, and the output has '
                          "been given all of it as it was read\r\n" % restless, 1)


@posix_only("a template read from a pipe is a POSIX matter")
class PipedTemplateTest(VorlexTestCase):

    def test_a_pipe_written_slowly_is_read_once_whole(self):
        # A pipe changes with every write, and cannot be read again: it is read once.
        proc = subprocess.Popen(self.command("-t", "/dev/stdin", "-o", "out.dpk", "-s", "X"), cwd=self.dir,
                                env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        proc.stdin.write(b"a<LIBSUFFIX>\n")
        proc.stdin.flush()
        time.sleep(0.2)
        out, err = proc.communicate(b"b\n", timeout=60)
        self.assertEqual((proc.returncode, out, err), (0, saved(self.dir / "out.dpk").encode(), b""))
        self.assertEqual((self.dir / "out.dpk").read_bytes(), b"aX\r\nb\r\n")


@posix_only("a FUSE file system is a Linux matter")
class DamagedDiskTest(VorlexTestCase):
    """A template on a file system whose reads fail past the first megabyte, as a
    damaged disk's do."""

    def test_read_error_is_reported_not_a_crash(self):
        damaged = mount_faulty(self) / "damaged.dpk"
        # cat meets the same error.
        self.assertNotEqual(subprocess.run(["cat", str(damaged)], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL).returncode, 0)
        out = self.write("out.dpk", b"old\r\n")
        result = self.run_vorlex("-t", damaged, "-o", "out.dpk")
        self.assertOutput(result, 'EInOutError: Cannot read file "%s": Input/output error\r\n' % damaged, 1)
        self.assertEqual(out.read_bytes(), b"old\r\n")
        self.assertEqual(temporaries(self.dir), [])

    def test_nothing_past_byte_26_or_a_nul_is_read(self):
        # The same damage after a text that ends early: what follows the stop could not
        # reach the output, and is not read.
        mount = mount_faulty(self)
        for name in ("ends-at-26.dpk", "ends-at-nul.dpk"):
            with self.subTest(name=name):
                self.assertNotEqual(subprocess.run(["cat", str(mount / name)], stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL).returncode, 0)
                result = self.run_vorlex("-t", mount / name, "-o", "out.dpk", "-p", "My")
                self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
                self.assertEqual((self.dir / "out.dpk").read_bytes(), b"package My;\r\n")


class FileNameTest(VorlexTestCase):

    @posix_only("names of 255 bytes are the POSIX file systems' limit")
    def test_longest_names_the_file_system_takes(self):
        self.write("tpl.dpk", TEMPLATE)
        limit = os.pathconf(self.dir, "PC_NAME_MAX")
        for length in (limit - 12, limit - 11, limit):
            with self.subTest(length=length):
                name = "n" * (length - 4) + ".dpk"
                out = self.dir / name
                out.write_bytes(b"old\r\n")
                result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
                self.assertOutput(result, saved(out), 0)
                self.assertEqual(out.read_bytes(), DPK)
                self.assertEqual(temporaries(self.dir), [])

    @posix_only("control bytes in file names are a POSIX matter")
    def test_control_bytes_in_names_on_a_terminal(self):
        self.write("tpl.dpk", TEMPLATE)
        name = "x\x1b]0;TITLE\x07\x1b[2J\rok.dpk"
        self.env["TERM"] = "xterm"
        self.env["NO_COLOR"] = "1"
        proc, data = self.run_on_pty(["-t", "tpl.dpk", "-o", name], self.env, stdin_too=False)
        proc.stderr.close()
        proc.wait(timeout=60)
        self.assertEqual(proc.returncode, 0)
        shown_name = "$'%s/x\\033]0;TITLE\\a\\033[2J\\rok.dpk'" % self.dir
        self.assertEqual(data.decode("latin-1"), saved(text=shown_name))
        self.assertEqual((self.dir / name).read_bytes(), DPK)
        # Redirected, the name comes byte for byte.
        result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
        self.assertOutput(result, saved(self.dir / name), 0)

    @posix_only("control bytes in file names are a POSIX matter")
    def test_control_bytes_in_error_messages_on_a_terminal(self):
        self.env["TERM"] = "xterm"
        self.env["NO_COLOR"] = "1"
        proc, data = self.run_on_pty(["-t", "a\x1b[2J.dpk", "-o", "out.dpk"], self.env, stdin_too=False)
        proc.stderr.close()
        proc.wait(timeout=60)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("Template file \"$'%s/a\\033[2J.dpk'\" does not exists!" % self.dir, data.decode("latin-1"))
        self.assertNotIn("\x1b", data.decode("latin-1"))


@posix_only("control bytes in arguments are a POSIX shell's matter")
class OutsideTextTest(VorlexTestCase):
    """Arguments, paths and values reach a terminal escaped, and a pipe byte for byte."""

    ARGS = ["-t", "tpl.dpk", "-o", "out.dpk", "--x\x1b]0;pwned\x07\x1b[2J", "a\xc2\x9b" "2J", "b\x9b" "2J"]

    def test_parse_errors_on_a_terminal_and_redirected(self):
        self.write("tpl.dpk", TEMPLATE)
        args = [a.encode("latin-1") for a in self.ARGS]
        proc, data = self.run_on_pty(args, dict(self.env, TERM="xterm", NO_COLOR="1"), stdin_too=False)
        proc.stderr.close()
        proc.wait(timeout=60)
        self.assertEqual(proc.returncode, 2)
        text = data.decode("latin-1")
        for control in ("\x1b", "\x07", "\x9b"):
            self.assertNotIn(control, text)
        self.assertIn("$'x\\033]0;pwned\\a\\033[2J' - Unregistered option  (Position: 5)\r\n"
                      "$'a\\302\\233" "2J' - Unknown parameter  (Position: 6)\r\n"
                      "$'b\\233" "2J' - Unknown parameter  (Position: 7)\r\n", text)
        # Redirected, the arguments come as they were given.
        result = self.run_vorlex(*args)
        self.assertEqual(result.code, 2)
        self.assertTrue(result.out.startswith(b"x\x1b]0;pwned\x07\x1b[2J - Unregistered option  (Position: 5)\r\n"
                                              b"a\xc2\x9b" b"2J - Unknown parameter  (Position: 6)\r\n"), result.out)


    def test_direction_marks_on_a_terminal_and_redirected(self):
        # U+202E turns what follows it around: "x\u202egpj.dpk" would show as "xkpd.jpg".
        self.write("tpl.dpk", TEMPLATE)
        rlo, lri = "\u202e", "\u2066"
        env = dict(self.env, TERM="xterm", NO_COLOR="1")
        for args, on_terminal, redirected in (
                (["-t", "tpl.dpk", "-o", "x%sgpj.dpk" % rlo],
                 saved(text="$'%s/x\\342\\200\\256gpj.dpk'" % self.dir),
                 saved(text="%s/x%sgpj.dpk" % (self.dir, rlo))),
                (["-t", "tpl.dpk", "-o", "out.dpk", "-%sx" % rlo],
                 "$'\\342\\200\\256x' - Unregistered option  (Position: 5)\r\n",
                 "%sx - Unregistered option  (Position: 5)\r\n" % rlo),
                (["-t", "%sx%s.dpk" % (lri, rlo), "-o", "out.dpk"],
                 "Template file \"$'%s/\\342\\201\\246x\\342\\200\\256.dpk'\" does not exists!\r\n" % self.dir,
                 "Template file \"%s/%sx%s.dpk\" does not exists!\r\n" % (self.dir, lri, rlo))):
            with self.subTest(args=args):
                encoded = [a.encode() for a in args]
                proc, data = self.run_on_pty(encoded, env, stdin_too=False)
                proc.stderr.close()
                proc.wait(timeout=60)
                self.assertIn(on_terminal, data.decode("utf-8"))
                self.assertNotIn(rlo.encode(), data)
                self.assertIn(redirected.encode(), self.run_vorlex(*encoded).out)

    def test_separators_the_arabic_mark_and_bytes_that_are_not_utf8(self):
        # U+2028 and U+2029 break a line where none shows; U+061C reorders as the direction
        # marks do; a byte outside UTF-8 shows as whatever the terminal makes of it.
        self.write("tpl.dpk", TEMPLATE)
        env = dict(self.env, TERM="xterm", NO_COLOR="1")
        for name, on_terminal in ((b"a\xe2\x80\xa8" b"b.dpk", "a\\342\\200\\250b.dpk"),
                                  (b"p\xe2\x80\xa9.dpk", "p\\342\\200\\251.dpk"),
                                  (b"\xd8\x9c" b"x.dpk", "\\330\\234x.dpk"),
                                  (b"caf\xe9.dpk", "caf\\351.dpk")):
            with self.subTest(name=name):
                args = [b"-t", b"tpl.dpk", b"-o", name]
                proc, data = self.run_on_pty(args, env, stdin_too=False)
                proc.stderr.close()
                proc.wait(timeout=60)
                self.assertEqual(proc.returncode, 0)
                self.assertIn(saved(text="$'%s/%s'" % (self.dir, on_terminal)).encode(), data)
                self.assertNotIn(name, data)
                # Redirected: the name as it is.
                self.assertIn(b"File saved: " + bytes(self.dir) + b"/" + name + b"\r\n", self.run_vorlex(*args).out)


@posix_only("the kernel's own reasons for names")
class NamesTheKernelRefusesTest(VorlexTestCase):

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def test_a_folders_name_makes_no_folder(self):
        # Each names a folder: refused before any folder is made, "sub" included.
        (self.dir / "existing").mkdir()
        for name, shown_name in (("newdir/", str(self.dir / "newdir") + "/"),
                                 ("existing/sub/..", str(self.dir / "existing" / "sub") + "/.."),
                                 ("newdir/sub/..", str(self.dir / "newdir" / "sub") + "/.."),
                                 ("existing", str(self.dir / "existing"))):
            with self.subTest(name=name):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
                self.assertOutput(result, save_failed(shown_name, 'Cannot create file "%s": %s'
                                                      % (shown_name, FOLDER_NOT_FILE)), 1)
                self.assertEqual(self.listing(), ["existing", "tpl.dpk"])

    def test_dot_dot_after_a_file_or_a_missing_name(self):
        self.write("afile", b"a file\n")
        for name, reason in (("afile/../p.dpk", NOT_A_DIRECTORY), ("nothere/../p.dpk", "No such file or directory")):
            with self.subTest(name=name):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
                folder = str(self.dir / name.split("/")[0]) + "/.."
                self.assertOutput(result, 'Cannot create output directory "%s"\r\n%s' % (folder, error_lines(
                    "Error: " + reason)), 1)
                self.assertEqual(self.listing(), ["afile", "tpl.dpk"])

    def test_a_character_device_is_no_template(self):
        for device in ("/dev/zero", "/dev/null"):
            with self.subTest(device=device):
                result = self.run_vorlex("-t", device, "-o", "out.dpk")
                self.assertOutput(result, 'EInOutError: Cannot read file "%s": it is a device, not a file\r\n'
                                  % device, 1)
                self.assertEqual(self.listing(), ["tpl.dpk"])


def wine_cmd(test, *command):
    """Runs a command of Wine's cmd in the test's folder; gives its output as text."""
    proc = subprocess.run(e2e.EMULATOR + ["cmd", "/c"] + list(command), cwd=test.dir, env=test.env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return proc.stdout.decode("utf-8", "replace")


@unittest.skipUnless(WINDOWS, "the Windows build's path rules")
class WindowsPathTest(VorlexTestCase):
    """Names mean what they mean to Windows: shares, \\?\ names, devices, long paths."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def test_a_share_is_not_a_folder_on_the_current_drive(self):
        server = "server-" + self.dir.name  # a name no other run uses
        for folder in ("", "\\New\\D290"):
            with self.subTest(folder=folder):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", "\\\\%s\\share%s\\x.dpk" % (server, folder))
                self.assertOutput(result, 'Cannot create output directory "\\\\%s\\share%s"\r\nError: %s\r\n'
                                  % (server, folder, system_text(self, 53)), 1)  # ERROR_BAD_NETPATH
                self.assertEqual(e2e.VorlexTestCase.listing(self), ["tpl.dpk"])
        # Not a folder of that name on the current drive (Z:\ is / under Wine).
        self.assertFalse(os.path.exists("/" + server))

    def test_long_names_in_the_system_form(self):
        name = "\\\\?\\" + shown(self.dir / "sub" / "pkg.dpk")
        result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
        self.assertOutput(result, saved(text=name), 0)
        self.assertEqual((self.dir / "sub" / "pkg.dpk").read_bytes(), DPK)

    def test_a_path_longer_than_260_characters(self):
        deep = self.dir.joinpath(*(["d" * 40] * 7))
        out = deep / "pkg.dpk"
        self.assertGreater(len(shown(out)), 300)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", out)
        self.assertOutput(result, saved(out), 0)
        self.assertEqual(out.read_bytes(), DPK)

    def test_new_folders_under_a_drive_root_and_a_share(self):
        # The forms Delphi developers type, each under a folder of its own that C:\ (or the
        # share) has not got yet.
        prefix = wine_prefix(self)
        drive_c = prefix / "drive_c"
        server = "server-" + self.dir.name
        share = prefix / "dosdevices" / "unc" / server / "share"
        share.mkdir(parents=True)
        self.addCleanup(shutil.rmtree, prefix / "dosdevices" / "unc" / server, True)
        cases = []
        for k, form in enumerate(("C:\\{new}\\D290\\X.dpk", "C:\\{new}\\X.dpk", "C:/{new}/D290/X.dpk",
                                  "\\\\?\\C:\\{new}\\D290\\X.dpk", "{new}\\D290\\X.dpk",
                                  "\\\\%s\\share\\{new}\\D290\\X.dpk" % server)):
            new = "New-%d-%s" % (k, self.dir.name)
            name = form.format(new=new)
            on_share = name.startswith("\\\\" + server)
            root = share if on_share else drive_c
            self.addCleanup(shutil.rmtree, root / new, True)
            cwd = drive_c if not name.startswith(("C:", "\\")) else self.dir
            shown_name = name.replace("/", "\\") if name.startswith(("C:", "\\")) else "C:\\" + name
            made = root / new / ("D290" if "D290" in name else "") / "X.dpk"
            cases.append((name, cwd, shown_name, made))
        for name, cwd, shown_name, made in cases:
            with self.subTest(name=name):
                result = self.run_vorlex("-t", self.dir / "tpl.dpk", "-o", name, cwd=cwd)
                self.assertOutput(result, saved(text=shown_name), 0)
                self.assertEqual(made.read_bytes(), DPK)

    def test_names_windows_refuses_make_no_folder(self):
        # A reserved character anywhere, or a device's name as a folder: refused before
        # "newdir" or "sub" is made, in the system's words for the code it gives.
        ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME = 3, 123
        invalid = system_text(self, ERROR_INVALID_NAME)
        for name in ("newdir/sub/x<y.dpk", "newdir/sub/x?.dpk", "newdir/sub/x|y.dpk", "newdir/sub/x*.dpk",
                     "newdir/con/x.dpk", "newdir/Nul.txt/x.dpk", "newdir/COM1 /x.dpk",
                     "newdir/sub/a:b.dpk"):
            with self.subTest(name=name):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
                path = self.dir / name
                self.assertOutput(result, save_failed(path, 'Cannot create file "%s": %s' % (shown(path), invalid)), 1)
                self.assertEqual(e2e.VorlexTestCase.listing(self), ["tpl.dpk"])
        # A drive that is not there: the path is not found, not a file.
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "Q:\\x.dpk")
        self.assertOutput(result, 'Cannot create output directory "Q:\\"\r\n'
                          + error_lines("Error: " + system_text(self, ERROR_PATH_NOT_FOUND)), 1)
        # An existing folder, and what names it: the sentence of a name that ends in a
        # delimiter.
        (self.dir / "D290").mkdir()
        for name, named in (("D290", "D290"), ("D290/", "D290\\"), ("D290/sub/..", "D290")):
            with self.subTest(name=name):
                result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
                path = shown(self.dir) + "\\" + named
                self.assertOutput(result, 'An error occurred while saving the output file "%s"\r\n' % path
                                  + error_lines('Error: Cannot create file "%s": %s' % (path, FOLDER_NOT_FILE)), 1)
                self.assertEqual(e2e.VorlexTestCase.listing(self), ["D290", "tpl.dpk"])

    def test_the_manifest_asks_for_long_paths(self):
        data = pathlib.Path(e2e.EXE).read_bytes()
        self.assertTrue(b">true</longPathAware>" in data, "no longPathAware in the manifest")

    def test_device_names(self):
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "NUL")
        self.assertOutput(result, saved(text="\\\\.\\NUL"), 0)
        self.assertEqual(e2e.VorlexTestCase.listing(self), ["tpl.dpk"])
        # CON is the console: on one, the package is shown there.
        proc, data = self.run_on_pty(["-t", "tpl.dpk", "-o", "CON"], dict(self.env, TERM="xterm"), stdin_too=True)
        proc.wait(timeout=60)
        self.assertEqual(proc.returncode, 0)
        text = data.decode("utf-8", "replace")
        self.assertIn("package Pkg;", text)
        self.assertIn("File saved:", text)
        self.assertEqual(e2e.VorlexTestCase.listing(self), ["tpl.dpk"])


def wine_prefix(test):
    """The Wine prefix that the tests' emulator runs in: its drive_c is C:\\."""
    if len(e2e.EMULATOR) < 2 or not e2e.EMULATOR[0].endswith("wine-run.sh"):
        test.skipTest("needs the build's own Wine prefix")
    return pathlib.Path(e2e.EMULATOR[1])


def system_text(test, code):
    """What the system says for a Windows error code, as vorlex says it: one line, no full stop."""
    proc = subprocess.run(e2e.EMULATOR + [e2e.FILE_HOLDER, "message", str(code)], capture_output=True, timeout=120)
    test.assertEqual(proc.returncode, 0)
    return proc.stdout.decode("utf-8").rstrip(" \r\n.")


@unittest.skipUnless(WINDOWS, "the Windows build's saves")
class WindowsSaveTest(VorlexTestCase):
    """What a save finds under a name on Windows is what it acts on: a link's target, a
    file named in the device name space, a file another program holds."""

    def setUp(self):
        super().setUp()
        self.write("tpl.dpk", TEMPLATE)

    def test_a_link_stays_and_the_file_it_leads_to_is_replaced(self):
        (self.dir / "shared").mkdir()
        target = self.write("shared/Pkg.dpk", b"the team's package\r\n")
        (self.dir / "work").mkdir()
        os.symlink("../shared/Pkg.dpk", self.dir / "work" / "out.dpk")
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "work\\out.dpk")
        self.assertOutput(result, saved(self.dir / "work" / "out.dpk"), 0)
        self.assertTrue((self.dir / "work" / "out.dpk").is_symlink())
        self.assertEqual(target.read_bytes(), DPK)
        self.assertEqual(self.listing(), ["shared", "shared/Pkg.dpk", "tpl.dpk", "work", "work/out.dpk"])

    def test_a_file_named_in_the_device_name_space_is_replaced_whole(self):
        (self.dir / "sub").mkdir()
        out = self.write("sub/out.dpk", b"old\r\n")
        name = "\\\\.\\" + shown(out)
        result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
        self.assertOutput(result, saved(text=name), 0)
        self.assertEqual(out.read_bytes(), DPK)
        self.assertEqual(temporaries(self.dir / "sub"), [])

    @contextlib.contextmanager
    def held(self, path):
        """Another program holds the file open, without letting it be replaced, while the
        block runs."""
        holder = subprocess.Popen(e2e.EMULATOR + [e2e.FILE_HOLDER, "hold", shown(path)], cwd=self.dir, env=self.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            yield
        finally:
            holder.communicate(b"", timeout=120)

    def test_a_full_disk_under_a_device_space_name_keeps_the_old_file(self):
        small = self.small_disk("256k")
        out = small / "out.dpk"
        out.write_bytes(b"old\r\n" * 1000)
        self.write("big.dpk", big_template(1))
        result = self.run_vorlex("-t", "big.dpk", "-o", "\\\\.\\" + shown(out))
        self.assertEqual(result.code, 1, result.text)
        self.assertIn(e2e.reason("No space left on device"), result.text)
        self.assertEqual(out.read_bytes(), b"old\r\n" * 1000)
        self.assertEqual(sorted(os.listdir(small)), ["out.dpk"])

    def test_a_file_held_open_by_another_program(self):
        out = self.write("out.dpk", b"old\r\n")
        with self.held(out):
            result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk")
        # ERROR_SHARING_VIOLATION, in the system's words: the developer knows to close it.
        self.assertOutput(result, save_failed(out, 'Cannot write file "%s": %s' % (shown(out), system_text(self, 32))), 1)
        self.assertEqual(out.read_bytes(), b"old\r\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["out.dpk", "tpl.dpk"])

    def test_a_full_disk_leaves_the_folders_and_no_file(self):
        small = self.small_disk("256k")
        (small / "keep").mkdir()
        self.write("big.dpk", big_template(1))
        result = self.run_vorlex("-t", "big.dpk", "-o", small / "keep" / "new" / "deeper" / "out.dpk")
        self.assertEqual(result.code, 1, result.text)
        self.assertIn(e2e.reason("No space left on device"), result.text)
        self.assertEqual(sorted(os.listdir(small)), ["keep"])
        # The folders made stay, as mkdir -p leaves them; no file is left in them.
        self.assertEqual(os.listdir(small / "keep" / "new" / "deeper"), [])

    def test_ending_the_process_while_a_held_output_is_retried_leaves_nothing(self):
        # The replace is retried for about two seconds while another program holds the
        # output; between the attempts the new file is delete-pending, so that the
        # system removes it however the process ends meanwhile.
        out = self.write("out.dpk", b"old\r\n")
        with self.held(out):
            caught = 0
            for signum in (signal.SIGKILL, signal.SIGTERM, signal.SIGINT) * 2:
                with self.subTest(signal=signum.name):
                    proc, began = self.start_save("tpl.dpk")
                    # A small template is written at once: a little later the save waits,
                    # past its first quick attempts.
                    time.sleep(max(0.0, began + 0.6 - time.monotonic()))
                    proc.send_signal(signum)
                    # 1: the retries were over first, and the save failed as held. Wine
                    # ends a process on SIGINT (its Ctrl+C) with code 0.
                    code = proc.wait(timeout=120)
                    self.assertIn(code, (-signum, 0 if signum == signal.SIGINT else -signum, 1))
                    caught += code != 1
                    self.assertEqual(self.left_once_closed(), [])
                    self.assertEqual(out.read_bytes(), b"old\r\n")
        self.assertGreater(caught, 0, "no save was ended while it waited")

    def test_a_name_longer_than_the_file_system_takes(self):
        name = "n" * 252 + ".dpk"
        result = self.run_vorlex("-t", "tpl.dpk", "-o", name)
        out = self.dir / name
        self.assertOutput(result, save_failed(out, 'Cannot create file "%s": %s' % (shown(out), system_text(self, 206))),
                          1)
        self.assertEqual(self.listing(), ["tpl.dpk"])

    def test_a_stream_name_is_no_file_name(self):
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "pkg.dpk:s")
        out = shown(self.dir / "pkg.dpk") + ":s"
        self.assertOutput(result, 'An error occurred while saving the output file "%s"\r\n' % out + error_lines(
            'Error: Cannot create file "%s": %s' % (out, system_text(self, 123))), 1)
        self.assertEqual(self.listing(), ["tpl.dpk"])

    def start_save(self, template):
        """Starts a save under Wine and waits for its replacement to appear; gives the process
        and when the replacement appeared, or the process alone if it ended first."""
        proc = subprocess.Popen(self.command("-t", template, "-o", "out.dpk"), cwd=self.dir, env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while proc.poll() is None and not temporaries(self.dir):
            time.sleep(0.001)
        return proc, time.monotonic()

    def left_once_closed(self):
        """The temporary files left in the test's folder once the Wine server has closed
        what an ended process held (and with it a delete-pending replacement)."""
        deadline = time.monotonic() + 60  # a bound for a loaded machine; the loop ends as they go
        while temporaries(self.dir) and time.monotonic() < deadline:
            time.sleep(0.05)
        return temporaries(self.dir)

    @unittest.skipIf(e2e.WRAPPER, "under a checker the signals meet the checker")
    def test_ending_the_process_at_swept_moments_leaves_nothing(self):
        data = big_template(64)
        template = self.write("big.dpk", data)
        new = big_output(64)
        # How long the save itself takes here, from its replacement's first moment.
        proc, began = self.start_save(template)
        proc.wait(timeout=120)
        saving = time.monotonic() - began
        ended = 0
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            for k in range(6):
                with self.subTest(signal=signum.name, moment=k):
                    (self.dir / "out.dpk").write_bytes(b"old\r\n")
                    proc, began = self.start_save(template)
                    time.sleep(max(0.0, began + saving * k / 6 - time.monotonic()))
                    proc.send_signal(signum)
                    ended += proc.wait(timeout=120) == -signum
                    left = {name: (self.dir / name).read_bytes() for name in self.left_once_closed()}
                    for name in left:
                        (self.dir / name).unlink()
                    output = (self.dir / "out.dpk").read_bytes()
                    self.assertIn(output, (b"old\r\n", new))
                    # Two instants that nothing can guard: between making the new file
                    # and marking it, which leaves it empty, and the replace, which
                    # leaves it whole beside the old output. Never a part of it.
                    self.assertLessEqual(len(left), 1, sorted(left))
                    for name, data in left.items():
                        self.assertRegex(name, r"^\.out\.dpk\.tmp-[0-9a-f]{6}$")
                        self.assertIn(data, (b"", new), "%s: %d bytes" % (name, len(data)))
                        if data:
                            self.assertEqual(output, b"old\r\n")
        self.assertGreater(ended, 0, "no save was ended while it ran")


@unittest.skipUnless(WINDOWS, "the Windows build's replace of a file")
class ConcurrentWritersTest(VorlexTestCase):

    def test_parallel_writers_of_one_output(self):
        writers, rounds = 16, 25
        self.write("tpl.dpk", TEMPLATE)
        out = self.dir / "out.dpk"
        failures = []
        env = dict(self.env, VORLEX_WINEDEBUG="err+all")  # Wine's own reasons, should a run fail
        for round_ in range(rounds):
            procs = [subprocess.Popen(self.command("-t", "tpl.dpk", "-o", "out.dpk", "-s", str(k)), cwd=self.dir,
                                      env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE) for k in range(writers)]
            for proc in procs:
                text, err = proc.communicate(timeout=120)
                if proc.returncode != 0:
                    failures.append((round_, proc.returncode, text, err[-2000:]))
            # One writer's whole result, and nothing beside it.
            self.assertIn(out.read_bytes(), {model_output(TEMPLATE, [b"", b"", str(k).encode(), b""])
                                             for k in range(writers)})
            self.assertEqual(sorted(os.listdir(self.dir)), ["out.dpk", "tpl.dpk"])
        self.assertEqual(failures, [])

    def test_attributes_of_the_replaced_file_stay(self):
        self.write("tpl.dpk", TEMPLATE)
        self.write("out.dpk", b"old\r\n")
        wine_cmd(self, "attrib", "+h", "out.dpk")
        self.assertIn("H", self.attributes("out.dpk"))
        result = self.run_vorlex("-t", "tpl.dpk", "-o", "out.dpk")
        self.assertOutput(result, saved(self.dir / "out.dpk"), 0)
        self.assertEqual((self.dir / "out.dpk").read_bytes(), DPK)
        self.assertIn("H", self.attributes("out.dpk"))

    def attributes(self, name):
        """The attribute letters that cmd's attrib shows for a file."""
        return wine_cmd(self, "attrib", name).split(":")[0][:-1]


def main():
    unittest.main(argv=[sys.argv[0]] + e2e.configure(), verbosity=2)


if __name__ == "__main__":
    main()
