// Platform layer, the output file: found, created, written and put in its place, each
// step on what the one before opened, never on a name looked up again.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/InputFile.h"
#include "platform/SysError.h"

namespace ryl::platform {

/// A file being saved. A regular file (or none yet) is replaced: the bytes go to a new
/// file in the same folder, which takes the target's place at Commit and is removed
/// otherwise. A device, a pipe or a name of an open file (/dev/stdout, /proc/PID/fd/N)
/// is written into, as it cannot be replaced; never truncated.
class OutputFile {
 public:
  OutputFile();
  /// Discards what was not committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Finds where output named `name` goes and opens it for writing; the error is EISDIR
  /// for a folder, SysError::UnsafeLink for a link that the system would not let a
  /// writer follow.
  SysError Open(const std::string& name);
  /// Writes all bytes.
  SysError Write(const char* data, std::size_t size);
  /// Closes the file and, for a replace, puts it in the target's place in one step; on
  /// failure the target is as it was.
  SysError Commit();
  /// Closes the file and removes a replacement that was not committed.
  void Discard();
  /// True when the output is a new file that replaces the target at Commit, false when
  /// it is written into (a device, a pipe, a name of an open file).
  bool Replaces() const;
  /// True when the output is written into the very file that `opened` stamps (an open
  /// file's name, a pipe or a device): bytes written there come back to its reader.
  bool WritesInto(const FileStamp& opened) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ryl::platform
