#!/usr/bin/python3
"""A FUSE file system with faulty files: damaged.dpk, whose reads fail with EIO past its
first megabyte, as those of a damaged disk do, and two more so damaged whose text ends
early, at byte 26 (ends-at-26.dpk) or at a NUL (ends-at-nul.dpk); and restless.dpk,
whose time of last change is later each time it is asked for, as a file's is that never
stands still. Runs in the foreground until unmounted; the kernel keeps no file's times
(attr_timeout=0).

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
# Each damaged file's first bytes; x's follow.
DAMAGED = {NAME: b"", "/ends-at-26.dpk": b"package <LIBPREFIX>;\r\n\x1a", "/ends-at-nul.dpk": b"package <LIBPREFIX>;\r\n\0"}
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
        if path in DAMAGED:
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=SIZE, **times)
        if path == RESTLESS:
            self.asked += 1
            later = self.now + self.asked
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=len(RESTLESS_TEXT), st_ctime=later,
                        st_mtime=later, st_atime=self.now)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", ".."] + [name[1:] for name in DAMAGED] + [RESTLESS[1:]]

    def read(self, path, size, offset, fh):
        if path == RESTLESS:
            return RESTLESS_TEXT[offset:offset + size]
        if path not in DAMAGED:
            raise FuseOSError(errno.ENOENT)
        if offset + size > READABLE:
            raise FuseOSError(errno.EIO)
        head = DAMAGED[path]
        text = head + (b"x" * 63 + b"\n") * ((offset + size) // 64 + 1)
        return text[offset:offset + size]


if __name__ == "__main__":
    FUSE(FaultyFiles(), sys.argv[1], foreground=True, ro=True, attr_timeout=0, entry_timeout=0)
