// Platform layer, temporary-file cleanup: files that must not outlive a process that a
// signal ends.
#pragma once

#include <cstdint>
#include <string>

namespace ryl::platform {

/// Puts in place, once for the whole run, what removes the pending temporary files when
/// a signal that ends the process comes (on POSIX: INT, TERM, HUP, QUIT, ALRM, USR1,
/// USR2, XCPU, VTALRM and PROF), after which the process ends as that signal would have
/// ended it. A signal that is ignored stays ignored; a handler of the program's own is
/// still called. A program calls it at start; later calls do nothing.
void InstallTemporaryFileCleanup();

/// While it lives, the file `name` in the folder open as `dirFd` is removed should a
/// signal end the process. Any number of them, with names of any length. (POSIX only:
/// on Windows the system itself removes a temporary file that was not committed.)
class PendingTemporaryFile {
 public:
  PendingTemporaryFile(int dirFd, const std::string& name);
  ~PendingTemporaryFile();
  PendingTemporaryFile(const PendingTemporaryFile&) = delete;
  PendingTemporaryFile& operator=(const PendingTemporaryFile&) = delete;

  struct Entry;  // the handler's view of one file

 private:
  Entry* entry_;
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
