// What every read of a file as lines shares, the list's load and the one pass alike:
// the same open, the same refusals in the same words, the same bound on reading again.
#pragma once

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/InputFile.h"
#include "ryl/Errors.h"

namespace ryl {

/// Ctrl-Z: old DOS editors end text files with it, and a file's lines end there.
inline constexpr char kEndOfFile = 26;

/// How often a file that keeps changing while it is read is read again, at most.
inline constexpr int kReadAttempts = 50;

/// A file that was only read: what its close could say changes nothing already read.
struct FileCloser {
  void operator()(std::FILE* f) const { (void)std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// The file opened for reading; EInOutError when it cannot be, or when it is a character
/// device (a terminal, /dev/zero), which is no file: a read of it need never end.
inline FilePtr OpenToRead(const std::string& fileName) {
  FilePtr file(platform::OpenForReading(fileName));
  if (!file) throw EInOutError(FileErrorMessage("Cannot open file", fileName, errno));
  if (platform::IsCharacterDevice(file.get()))
    throw EInOutError(FileErrorMessage("Cannot read file", fileName, 0) + ": it is a device, not a file");
  return file;
}

/// The error for a file whose stamp never stood still for a whole read.
inline EInOutError KeptChanging(const std::string& fileName) {
  return EInOutError(FileErrorMessage("Cannot read file", fileName, 0) + ": it kept changing while it was read");
}

}  // namespace ryl
