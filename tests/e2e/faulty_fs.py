#!/usr/bin/python3
"""A FUSE file system with two faulty files: damaged.dpk, whose reads fail with EIO past
its first megabyte, as those of a damaged disk do; and restless.dpk, whose time of last
change is later each time it is asked for, as a file's is that never stands still. Runs
in the foreground until unmounted; the kernel keeps no file's times (attr_timeout=0).

Usage (as root): /usr/bin/python3 faulty_fs.py MOUNTPOINT   (needs python3-fusepy)
"""

import errno
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations

SIZE = 8 << 20
READABLE = 1 << 20
NAME = "/damaged.dpk"
RESTLESS = "/restless.dpk"
RESTLESS_TEXT = b"package <LIBPREFIX>Restless;\nend.\n"


class FaultyFiles(Operations):
    def __init__(self):
        self.now = time.time()
        self.asked = 0

    def getattr(self, path, fh=None):
        times = dict(st_ctime=self.now, st_mtime=self.now, st_atime=self.now)
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, **times)
        if path == NAME:
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=SIZE, **times)
        if path == RESTLESS:
            self.asked += 1
            later = self.now + self.asked
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=len(RESTLESS_TEXT), st_ctime=later,
                        st_mtime=later, st_atime=self.now)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", NAME[1:], RESTLESS[1:]]

    def read(self, path, size, offset, fh):
        if path == RESTLESS:
            return RESTLESS_TEXT[offset:offset + size]
        if offset + size > READABLE:
            raise FuseOSError(errno.EIO)
        return (b"x" * 63 + b"\n") * (size // 64) + b"x" * (size % 64)


if __name__ == "__main__":
    FUSE(FaultyFiles(), sys.argv[1], foreground=True, ro=True, attr_timeout=0, entry_timeout=0)
