// Platform layer, the template read: a file opened for reading, and what tells whether
// it changed while it was read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/SysError.h"

namespace ryl::platform {

/// Opens a file by its 8-bit name for reading in binary, into `file`.
SysError OpenForReading(const std::string& fileName, std::FILE*& file);

/// What tells whether an open file changed: which file it is, its size (-1 for anything
/// but a regular file: a pipe, a device) and the times of its last changes.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t size = -1;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

/// The stamp of an open file, as the system has it now.
FileStamp StampOf(std::FILE* file);

/// True when the open file is a character device (a terminal, /dev/zero, NUL, CON):
/// no file, and a read of it need never end.
bool IsCharacterDevice(std::FILE* file);

}  // namespace ryl::platform
