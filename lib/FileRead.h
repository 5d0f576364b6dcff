// What every read of a file as lines shares, the list's load and the template's alike:
// the same open, the same refusals in the same words, the same bound on reading again.
#pragma once

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/InputFile.h"
#include "ryl/Errors.h"

namespace ryl {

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
  std::FILE* opened = nullptr;
  if (const platform::SysError failed = platform::OpenForReading(fileName, opened))
    throw EInOutError(FileErrorMessage("Cannot open file", fileName, failed.Number()));
  FilePtr file(opened);
  if (platform::IsCharacterDevice(file.get()))
    throw EInOutError(FileErrorMessage("Cannot read file", fileName, 0) + ": it is a device, not a file");
  return file;
}

/// The error for a file whose stamp never stood still for a whole read.
inline EInOutError KeptChanging(const std::string& fileName) {
  return EInOutError(FileErrorMessage("Cannot read file", fileName, 0) + ": it kept changing while it was read");
}

/// Reads the open file until one read ends with the stamp it began with (which file, its
/// size, its times): `read(stamp)` reads it from where it stands to its end, and gives
/// false to stop where a read failed. A file whose stamp changed is read again from its
/// start, after `again()` (which may throw), at most kReadAttempts times in all, and then
/// KeptChanging; a pipe or a device, which has no stamp and cannot be read again, once.
///
/// A writer that rewrites the file in place while it is read may still leave a mix or an
/// empty file that no stamp shows: no reader can tell such a file from one meant to be so.
/// Replacing a file by a rename, as editors and git do, gives the reader one whole state,
/// since the open file is the old one to its end.
template <typename Read, typename Again>
void ReadUntilStill(std::FILE* file, const std::string& fileName, platform::FileStamp stamp, Read&& read,
                    Again&& again) {
  for (int attempt = 1;; ++attempt) {
    if (!read(stamp) || stamp.size < 0 || platform::StampOf(file) == stamp) return;
    again();
    if (attempt == kReadAttempts || std::fseek(file, 0, SEEK_SET) != 0) throw KeptChanging(fileName);
    stamp = platform::StampOf(file);
  }
}

}  // namespace ryl
