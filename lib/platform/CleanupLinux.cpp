// Platform layer, temporary-file cleanup on Linux: a list of pending files, and handlers
// that remove them when a signal ends the process.
#include "platform/Cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

namespace ryl::platform {

namespace {

// The signals whose default action ends the process and that a person, a shell or a
// limit sends. SIGPIPE and SIGXFSZ are ignored instead, so that the failed write is
// reported (ReportWriteFailuresAsErrors).
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr std::size_t kSignalCount = std::size(kEndingSignals);

struct sigaction previousActions[kSignalCount];

// One pending file. The list is changed only while the changing thread holds the
// signals, so that its own handler never meets it half changed, and under a lock, so
// that two threads never change it at once; it is never freed, so that a signal that
// comes as the program ends still finds it. (A signal that another thread takes while
// one changes the list could meet it half changed: the library starts no threads.)
struct Pending {
  std::uint64_t id;
  int dirFd;
  std::string name;
  pid_t owner;  // the process that noted it: a forked child shares the list, not the file
};

std::vector<Pending>* pendingFiles = nullptr;
std::uint64_t lastId = 0;
std::mutex changing;

// How many holds the thread is inside: only the outermost changes its mask.
thread_local int holdDepth = 0;

void RemovePendingFiles(int signal, siginfo_t* info, void* context) {
  std::size_t k = 0;
  while (k + 1 < kSignalCount && kEndingSignals[k] != signal) ++k;
  const struct sigaction& previous = previousActions[k];
  // A handler of the program's own may go on (a timer's tick, a profiler's sample): what
  // is pending stays with the run, as the program has it.
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // The signal ends the process: what it would leave goes first.
  const int savedErrno = errno;
  const pid_t self = ::getpid();
  if (pendingFiles)
    for (const Pending& file : *pendingFiles)
      if (file.owner == self) ::unlinkat(file.dirFd, file.name.c_str(), 0);
  errno = savedErrno;
  // The signal's own ending, core dump and exit status as ever: it is held until this
  // handler returns, and then meets its default action.
  // Neither can fail for a signal that was just delivered.
  (void)::signal(signal, SIG_DFL);
  (void)::raise(signal);
}

std::vector<Pending>::iterator Find(std::uint64_t id) {
  return std::find_if(pendingFiles->begin(), pendingFiles->end(), [id](const Pending& p) { return p.id == id; });
}

}  // namespace

// Each call sets every signal's action again, and learns the one it replaces in the
// same call: where the program has set a handler of its own since, the cleanup goes
// back in front of it and calls it afterwards. One that was ignored (nohup) is put back.
void InstallTemporaryFileCleanup() {
  CleanupSignalsHeld held;
  struct sigaction action {};
  action.sa_sigaction = RemovePendingFiles;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  for (std::size_t k = 0; k < kSignalCount; ++k) {
    struct sigaction previous {};
    if (::sigaction(kEndingSignals[k], &action, &previous) != 0) continue;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction == RemovePendingFiles) continue;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
      (void)::sigaction(kEndingSignals[k], &previous, nullptr);
      continue;
    }
    previousActions[k] = previous;
  }
}

CleanupSignalsHeld::CleanupSignalsHeld() {
  static_assert(sizeof(saved_) >= sizeof(sigset_t) && alignof(sigset_t) <= alignof(std::uint64_t));
  if (holdDepth++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  for (int s : kEndingSignals) sigaddset(&held, s);
  ::pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  if (--holdDepth > 0) return;
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

PendingTemporaryFile::PendingTemporaryFile(int dirFd, const std::string& name) {
  InstallTemporaryFileCleanup();
  CleanupSignalsHeld held;
  const std::lock_guard lock(changing);
  if (!pendingFiles) pendingFiles = new std::vector<Pending>;  // never freed: see Pending
  id_ = ++lastId;
  pendingFiles->push_back({id_, dirFd, name, ::getpid()});
}

PendingTemporaryFile::~PendingTemporaryFile() {
  CleanupSignalsHeld held;
  const std::lock_guard lock(changing);
  if (const auto file = Find(id_); file != pendingFiles->end()) pendingFiles->erase(file);
}

void PendingTemporaryFile::Remove() {
  CleanupSignalsHeld held;
  const std::lock_guard lock(changing);
  const auto file = Find(id_);
  if (file == pendingFiles->end()) return;
  if (file->owner == ::getpid()) ::unlinkat(file->dirFd, file->name.c_str(), 0);
  pendingFiles->erase(file);
}

}  // namespace ryl::platform
