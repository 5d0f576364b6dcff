// Platform layer, temporary-file cleanup on POSIX: a list that a signal handler walks
// without locks, and handlers for every signal that ends a process.
#include "platform/Cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace ryl::platform {

namespace {

// The signals whose default action ends the process and that a person, a shell or a
// limit sends. SIGPIPE and SIGXFSZ are ignored instead, so that the failed write is
// reported (ReportWriteFailuresAsErrors).
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr std::size_t kSignalCount = std::size(kEndingSignals);

struct sigaction previousActions[kSignalCount];

}  // namespace

// One pending file, or one chain of folders. Entries are never freed, only marked free
// and used again, so that the handler can walk the list at any moment, on any thread:
// it reads an entry only while its folder is set, and the rest of an entry is changed
// only while its folder is not (but for how much of a chain is made, itself atomic).
struct PendingTemporaryFile::Entry {
  std::atomic<int> dirFd{-1};  // -1: free; -2: taken, not yet filled in
  char* name = nullptr;        // NUL-terminated, `capacity` bytes
  std::size_t capacity = 0;
  pid_t owner = 0;                     // the process that noted it: a forked child shares the entry, not the file
  bool folders = false;                // a chain of folders rather than a file
  std::size_t first = 0;               // folders: where the first one made begins in `name`
  std::atomic<std::size_t> length{0};  // folders: how much of `name` is made
  Entry* next = nullptr;               // set before the entry joins the list, never changed after
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<PendingTemporaryFile::Entry*>::is_always_lock_free,
              "the signal handler reads these");

namespace {

using Entry = PendingTemporaryFile::Entry;

std::atomic<Entry*> pendingFiles{nullptr};

// Removes the folders of a chain, deepest first, down to the one at `first`; one that
// is not empty stays, and so then do those above it. Safe in a signal handler.
void RemoveFolderChain(int dirFd, const char* name, std::size_t first, std::size_t length) {
  char path[PATH_MAX];
  if (length >= sizeof path || length <= first) return;
  std::memcpy(path, name, length);
  path[length] = '\0';
  while (length > first) {
    ::unlinkat(dirFd, path, AT_REMOVEDIR);
    while (length > first && path[length - 1] != '/') --length;
    if (length <= first) break;
    path[--length] = '\0';
  }
}

void RemoveEntry(const Entry& entry, int dirFd) {
  if (entry.folders)
    RemoveFolderChain(dirFd, entry.name, entry.first, entry.length.load(std::memory_order_acquire));
  else
    ::unlinkat(dirFd, entry.name, 0);
}

void RemovePendingFiles(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const pid_t self = ::getpid();
  // The files first: a folder of a chain may hold one.
  for (const bool folders : {false, true}) {
    for (auto* entry = pendingFiles.load(std::memory_order_acquire); entry; entry = entry->next) {
      const int dirFd = entry->dirFd.load(std::memory_order_acquire);
      if (dirFd >= 0 && entry->folders == folders && entry->owner == self) RemoveEntry(*entry, dirFd);
    }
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
  // Neither can fail for a signal that was just delivered.
  (void)::signal(signal, SIG_DFL);
  (void)::raise(signal);
}

// A free entry with room for `size` bytes and their NUL, or a new one at the list's
// head; taken (-2) for the caller to fill in. Signals are held by the caller.
Entry* TakeEntry(std::size_t size) {
  for (Entry* entry = pendingFiles.load(std::memory_order_acquire); entry; entry = entry->next) {
    int free = -1;
    if (entry->capacity > size && entry->dirFd.load(std::memory_order_acquire) == -1 &&
        entry->dirFd.compare_exchange_strong(free, -2, std::memory_order_acq_rel))
      return entry;
  }
  auto* entry = new Entry;
  entry->capacity = size + 1 < 64 ? 64 : size + 1;
  entry->name = new char[entry->capacity];
  entry->dirFd.store(-2, std::memory_order_relaxed);
  entry->next = pendingFiles.load(std::memory_order_relaxed);
  while (!pendingFiles.compare_exchange_weak(entry->next, entry, std::memory_order_acq_rel)) {
  }
  return entry;
}

Entry* Note(int dirFd, const std::string& name, bool folders, std::size_t first) {
  InstallTemporaryFileCleanup();
  CleanupSignalsHeld held;
  Entry* entry = TakeEntry(name.size());
  std::memcpy(entry->name, name.c_str(), name.size() + 1);
  entry->owner = ::getpid();
  entry->folders = folders;
  entry->first = first;
  entry->length.store(0, std::memory_order_relaxed);
  entry->dirFd.store(dirFd, std::memory_order_release);
  return entry;
}

void Release(Entry* entry) {
  CleanupSignalsHeld held;
  entry->dirFd.store(-1, std::memory_order_release);
}

// Removes what the entry notes, once, and only in the process that noted it.
void RemoveNow(Entry* entry) {
  CleanupSignalsHeld held;
  const int dirFd = entry->dirFd.load(std::memory_order_acquire);
  if (dirFd < 0 || entry->owner != ::getpid()) return;
  RemoveEntry(*entry, dirFd);
  entry->length.store(0, std::memory_order_release);
}

}  // namespace

// Each call looks at every signal's action again: where the program has set a handler
// of its own since, the cleanup goes back in front of it and calls it afterwards.
void InstallTemporaryFileCleanup() {
  CleanupSignalsHeld held;
  for (std::size_t k = 0; k < kSignalCount; ++k) {
    struct sigaction current {};
    if (::sigaction(kEndingSignals[k], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == RemovePendingFiles) continue;
    // A signal that was ignored (nohup) stays ignored.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    previousActions[k] = current;
    struct sigaction action {};
    action.sa_sigaction = RemovePendingFiles;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    (void)::sigaction(kEndingSignals[k], &action, nullptr);  // valid for every signal of the list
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

PendingTemporaryFile::PendingTemporaryFile(int dirFd, const std::string& name) : entry_(Note(dirFd, name, false, 0)) {}

PendingTemporaryFile::~PendingTemporaryFile() { Release(entry_); }

void PendingTemporaryFile::Remove() { RemoveNow(entry_); }

PendingFolders::PendingFolders(int dirFd, const std::string& path, std::size_t first)
    : entry_(Note(dirFd, path, true, first)) {}

PendingFolders::~PendingFolders() { Release(entry_); }

void PendingFolders::Made(std::size_t length) { entry_->length.store(length, std::memory_order_release); }

void PendingFolders::Remove() { RemoveNow(entry_); }

}  // namespace ryl::platform
