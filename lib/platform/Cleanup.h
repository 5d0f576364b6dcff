// Platform layer, temporary-file cleanup: files and folders that must not outlive a
// process that a signal ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ryl::platform {

/// Puts in place, once for the whole run, what removes the pending temporary files and
/// folders when a signal that ends the process comes (on POSIX: INT, TERM, HUP, QUIT,
/// ALRM, USR1, USR2, XCPU, VTALRM and PROF), after which the process ends as that signal
/// would have ended it. A signal that is ignored stays ignored; a handler of the
/// program's own is still called, also one set after this call: every later call (each
/// new pending file makes one) puts the cleanup back in front of it.
void InstallTemporaryFileCleanup();

/// While it lives, the file `name` in the folder open as `dirFd` is removed should a
/// signal end the process: by the process that noted it only, never by a child forked
/// meanwhile. Any number of them, with names of any length. (POSIX only: on Windows the
/// system itself removes a temporary file that was not committed.)
class PendingTemporaryFile {
 public:
  PendingTemporaryFile(int dirFd, const std::string& name);
  ~PendingTemporaryFile();
  PendingTemporaryFile(const PendingTemporaryFile&) = delete;
  PendingTemporaryFile& operator=(const PendingTemporaryFile&) = delete;

  /// Removes the file now, in the process that noted it; a forked child leaves it.
  void Remove();

  struct Entry;  // the handler's view of one file or chain of folders

 private:
  Entry* entry_;
};

/// While it lives, the folders made in the chain `path` (relative to the folder open as
/// `dirFd`, "a/b/c"), from the one at offset `first` down to the end of what Made last
/// said, are removed should a signal end the process: deepest first, each only while
/// empty, and after every pending file. (POSIX only.)
class PendingFolders {
 public:
  PendingFolders(int dirFd, const std::string& path, std::size_t first);
  ~PendingFolders();
  PendingFolders(const PendingFolders&) = delete;
  PendingFolders& operator=(const PendingFolders&) = delete;

  /// The folders up to `length` bytes of the path are made now.
  void Made(std::size_t length);
  /// Removes the folders made, deepest first and each only while empty, in the process
  /// that noted them.
  void Remove();

 private:
  PendingTemporaryFile::Entry* entry_;
};

/// While it lives, the calling thread holds back the signals that the cleanup handles;
/// they come once it ends. Makes a file's creation and its noting one step. (POSIX only.)
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  std::uint64_t saved_[16];  // the thread's signal mask before: a sigset_t, kept out of this header
};

}  // namespace ryl::platform
