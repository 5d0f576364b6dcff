// Platform layer, temporary-file cleanup: files that must not outlive a process that a
// signal ends.
#pragma once

#include <cstdint>
#include <string>

namespace ryl::platform {

/// Puts in place what removes the pending temporary files when a signal ends the process
/// (on Linux: INT, TERM, HUP, QUIT, ALRM, USR1, USR2, XCPU, VTALRM and PROF, where their
/// action is the default one), after which the process ends as that signal would have
/// ended it. A signal that is ignored stays ignored. A handler of the program's own is
/// called instead and nothing is removed, since such a signal may not end the process (a
/// timer, a profiler): also for a handler set after this call, which every later call
/// (each new pending file makes one) finds.
void InstallTemporaryFileCleanup();

/// While it lives, the file `name` in the folder open as `dirFd` is removed should a
/// signal end the process: by the process that noted it only, never by a child forked
/// meanwhile. Any number of them, with names of any length, noted in a plain list that
/// is changed only while the signals are held. (Linux only: on Windows the
/// system itself removes a temporary file that was not committed.)
class PendingTemporaryFile {
 public:
  PendingTemporaryFile(int dirFd, const std::string& name);
  ~PendingTemporaryFile();
  PendingTemporaryFile(const PendingTemporaryFile&) = delete;
  PendingTemporaryFile& operator=(const PendingTemporaryFile&) = delete;

  /// Removes the file now, in the process that noted it; a forked child leaves it.
  void Remove();

 private:
  std::uint64_t id_;  // what finds it in the pending list
};

/// While it lives, the calling thread holds back the signals that the cleanup handles;
/// they come once it ends. Makes a file's creation and its noting one step. Holds nest:
/// only the outermost changes the thread's mask. (Linux only.)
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
