// What the list's load and the template's read share: the open, the refusals, the rereads.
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

/// The error for a read that failed, in the words of its errno.
inline EInOutError ReadFailed(const std::string& fileName) {
  return EInOutError(FileErrorMessage("Cannot read file", fileName, errno != 0 ? errno : EIO));
}

/// The error for a file whose stamp never stood still for a whole read.
inline EInOutError KeptChanging(const std::string& fileName) {
  return EInOutError(FileErrorMessage("Cannot read file", fileName, 0) + ": it kept changing while it was read");
}

/// Reads the open file until one read ends with the stamp it began with: `read(stamp)`
/// reads to the end, false where it failed; a changed file is read again from its start
/// after `again()`, at most kReadAttempts times, then KeptChanging. A pipe is read once.
/// A writer that rewrites the file in place may still leave a mix that no stamp shows; a
/// rename, as editors and git make, leaves the open file whole.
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
