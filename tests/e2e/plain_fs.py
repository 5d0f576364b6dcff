#!/usr/bin/python3
"""A FUSE file system that passes every call through to a backing folder, as a network
file system does, and like NFS has no nameless files (O_TMPFILE): a save there names its
new file at once and notes it for removal. Runs in the foreground until unmounted.

With --failing-flush, a file's writes seem to succeed but its flush and its fsync fail
with EIO, as on a network share that went away or a disk that filled behind a cache:
the error shows only as the file is flushed or closed.

Usage (as root): /usr/bin/python3 plain_fs.py BACKING MOUNTPOINT [--failing-flush]
(needs python3-fusepy)
"""

import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class Passthrough(Operations):
    def __init__(self, root, failing_flush=False):
        self.root = os.path.realpath(root)
        self.failing_flush = failing_flush

    def _full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def __call__(self, op, *args):
        try:
            return super().__call__(op, *args)
        except OSError as error:
            raise FuseOSError(error.errno or errno.EIO)

    def access(self, path, amode):
        if not os.access(self._full(path), amode):
            raise FuseOSError(errno.EACCES)

    def getattr(self, path, fh=None):
        st = os.fstat(fh) if fh is not None else os.lstat(self._full(path))
        return {key: getattr(st, key) for key in ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime",
                                                  "st_nlink", "st_size", "st_uid", "st_ino")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._full(path))

    def mkdir(self, path, mode):
        os.mkdir(self._full(path), mode)

    def rmdir(self, path):
        os.rmdir(self._full(path))

    def chmod(self, path, mode):
        os.chmod(self._full(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._full(path), uid, gid)

    def create(self, path, mode, fi=None):
        return os.open(self._full(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def open(self, path, flags):
        return os.open(self._full(path), flags)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self._full(path), length)

    def flush(self, path, fh):
        if self.failing_flush and fh is not None and os.fstat(fh).st_size > 0:
            raise FuseOSError(errno.EIO)
        return 0

    def fsync(self, path, datasync, fh):
        if self.failing_flush:
            raise FuseOSError(errno.EIO)
        os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)

    def rename(self, old, new):
        os.rename(self._full(old), self._full(new))

    def link(self, target, source):
        os.link(self._full(source), self._full(target))

    def unlink(self, path):
        os.unlink(self._full(path))

    def utimens(self, path, times=None):
        os.utime(self._full(path), times)

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        return {key: getattr(st, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                                  "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}


if __name__ == "__main__":
    FUSE(Passthrough(sys.argv[1], "--failing-flush" in sys.argv[3:]), sys.argv[2], foreground=True, nothreads=True,
         attr_timeout=0, entry_timeout=0)
