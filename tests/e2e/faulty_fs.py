#!/usr/bin/python3
"""A FUSE file system with one file, damaged.dpk, whose reads fail with EIO past its
first megabyte, as those of a damaged disk do. Runs in the foreground until unmounted.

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


class DamagedDisk(Operations):
    def __init__(self):
        self.now = time.time()

    def getattr(self, path, fh=None):
        times = dict(st_ctime=self.now, st_mtime=self.now, st_atime=self.now)
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, **times)
        if path == NAME:
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=SIZE, **times)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", NAME[1:]]

    def read(self, path, size, offset, fh):
        if offset + size > READABLE:
            raise FuseOSError(errno.EIO)
        return (b"x" * 63 + b"\n") * (size // 64) + b"x" * (size % 64)


if __name__ == "__main__":
    FUSE(DamagedDisk(), sys.argv[1], foreground=True, ro=True)
