// Platform layer, temporary-file cleanup on POSIX: a list that a signal handler walks
// without locks, and handlers for every signal that ends a process.
#include "platform/Cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace ryl::platform {

namespace {

// The signals whose default action ends the process and that a person, a shell or a
// limit sends. SIGPIPE and SIGXFSZ are ignored instead, so that the failed write is
// reported (ReportWriteFailuresAsErrors).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr std::size_t kSignalCount = std::size(kEndingSignals);

struct sigaction previousActions[kSignalCount];
std::atomic<bool> installed{false};

}  // namespace

// One pending file. Entries are never freed, only marked free and used again, so that
// the handler can walk the list at any moment, on any thread: it reads a name only
// while its folder is set, and a name is changed only while its folder is not.
struct PendingTemporaryFile::Entry {
  std::atomic<int> dirFd{-1};  // -1: free
  char* name = nullptr;        // NUL-terminated, `capacity` bytes
  std::size_t capacity = 0;
  Entry* next = nullptr;  // set before the entry joins the list, never changed after
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<PendingTemporaryFile::Entry*>::is_always_lock_free,
              "the signal handler reads these");

namespace {

std::atomic<PendingTemporaryFile::Entry*> pendingFiles{nullptr};

void RemovePendingFiles(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  for (auto* entry = pendingFiles.load(std::memory_order_acquire); entry; entry = entry->next) {
    const int dirFd = entry->dirFd.load(std::memory_order_acquire);
    if (dirFd >= 0) ::unlinkat(dirFd, entry->name, 0);
  }
  std::size_t k = 0;
  while (k + 1 < kSignalCount && kEndingSignals[k] != signal) ++k;
  const struct sigaction& previous = previousActions[k];
  errno = savedErrno;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // The signal's own ending, core dump and exit status as ever: it is held until this
  // handler returns, and then meets its default action.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void InstallTemporaryFileCleanup() {
  CleanupSignalsHeld held;
  if (installed.exchange(true)) return;
  for (std::size_t k = 0; k < kSignalCount; ++k) {
    ::sigaction(kEndingSignals[k], nullptr, &previousActions[k]);
    // A signal that was ignored (nohup) stays ignored.
    if (!(previousActions[k].sa_flags & SA_SIGINFO) && previousActions[k].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_sigaction = RemovePendingFiles;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    ::sigaction(kEndingSignals[k], &action, nullptr);
  }
}

CleanupSignalsHeld::CleanupSignalsHeld() {
  static_assert(sizeof(saved_) >= sizeof(sigset_t) && alignof(sigset_t) <= alignof(std::uint64_t));
  sigset_t held;
  sigemptyset(&held);
  for (int s : kEndingSignals) sigaddset(&held, s);
  ::pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

PendingTemporaryFile::PendingTemporaryFile(int dirFd, const std::string& name) {
  InstallTemporaryFileCleanup();
  CleanupSignalsHeld held;
  // A free entry with room for the name, or a new one at the list's head.
  Entry* entry = pendingFiles.load(std::memory_order_acquire);
  for (; entry; entry = entry->next) {
    int free = -1;
    if (entry->capacity > name.size() && entry->dirFd.load(std::memory_order_acquire) == -1 &&
        entry->dirFd.compare_exchange_strong(free, -2, std::memory_order_acq_rel))
      break;  // -2: taken, name not yet written
  }
  if (!entry) {
    entry = new Entry;
    entry->capacity = name.size() + 1 < 64 ? 64 : name.size() + 1;
    entry->name = new char[entry->capacity];
    entry->dirFd.store(-2, std::memory_order_relaxed);
    entry->next = pendingFiles.load(std::memory_order_relaxed);
    while (!pendingFiles.compare_exchange_weak(entry->next, entry, std::memory_order_acq_rel)) {
    }
  }
  std::memcpy(entry->name, name.c_str(), name.size() + 1);
  entry->dirFd.store(dirFd, std::memory_order_release);
  entry_ = entry;
}

PendingTemporaryFile::~PendingTemporaryFile() {
  CleanupSignalsHeld held;
  entry_->dirFd.store(-1, std::memory_order_release);
}

}  // namespace ryl::platform
