// File-name helpers: full-path expansion, existence tests, directory creation, and
// files that are replaced whole or not at all.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ryl {

namespace platform {
class OutputFile;
}  // namespace platform

/// The name made absolute against the current directory and normalised by the system's
/// rules: "a/../b" is "b" unless a is a link (on POSIX), and then it is what the kernel
/// reaches by that name.
std::string ExpandFileName(const std::string& fileName);
/// True when something other than a directory exists under the name.
bool FileExists(const std::string& fileName);
/// 0 when the system can take the name for a file's, otherwise the reason: EISDIR for a
/// folder's name (one that ends in a delimiter, "." or ".."), ENAMETOOLONG for a part
/// longer than the file system takes, and on Windows an invalid name for a character no
/// name may hold, a colon that is not a drive's (a stream's) or a device's name (CON,
/// NUL) as a folder.
int FileNameError(const std::string& fileName);
/// "Cannot create file "..."" and why: that the name is a folder's for EISDIR, else the
/// system's reason for `errorNumber` (none for 0).
std::string CannotCreateFileMessage(const std::string& fileName, int errorNumber);
/// True when a directory exists under the name.
bool DirectoryExists(const std::string& dirName);
/// Creates the directory and every missing parent, as mkdir -p does; true when it exists
/// afterwards. Otherwise `errorNumber`, where given, receives the system's reason (0 if
/// none is known). What it made stays, whatever the task it was made for does next.
bool ForceDirectories(const std::string& dirName, int* errorNumber = nullptr);
/// The directory part of a path, without a trailing delimiter except for a root.
std::string ExtractFileDir(std::string_view fileName);
/// The part of a path after its last delimiter.
std::string ExtractFileName(std::string_view fileName);

/// Writes a file so that it appears whole or not at all. The bytes go to a new file in
/// the target's folder, which replaces the target only when Commit has written and
/// closed it; until then, and after any failure, the target is as it was. The folder is
/// opened once and every step works on what was opened, so a name changed meanwhile
/// changes nothing. A target that is a link is written where the link leads, unless it
/// is another user's link in a shared, sticky folder; an existing target's permission
/// bits and group are kept. A device, a pipe or a name of an open file (/dev/stdout,
/// /proc/PID/fd/N) is written into, as it cannot be replaced, and never truncated. The
/// target is always whole, old or new. No signal that a process can catch leaves the
/// new file behind, nor a forked child's end; an end that nothing catches (SIGKILL, a
/// crash, a power loss) can leave it, whole, beside the old target at the moment of
/// the replace (on a file system without nameless files, at any moment). An existing
/// target's ACL and user attributes are kept too (Linux).
class TAtomicFileWriter {
 public:
  /// Creates the temporary file; throws EInOutError "Cannot create file" naming the target.
  explicit TAtomicFileWriter(const std::string& fileName);
  /// Removes the temporary file unless Commit succeeded.
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  /// Appends bytes; throws EInOutError "Cannot write file" naming the target.
  void Write(const char* data, std::size_t size);
  /// Closes the temporary file and puts it in the target's place; throws EInOutError
  /// "Cannot write file" naming the target.
  void Commit();
  /// True when the target is replaced at Commit; false for a device, a pipe or a name of
  /// an open file, which are written into as the bytes come.
  bool Replaces() const;

 private:
  std::string fileName_;  // as the caller named it, for messages
  std::unique_ptr<platform::OutputFile> file_;
};

}  // namespace ryl
