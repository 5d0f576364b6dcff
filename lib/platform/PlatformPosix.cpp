// Platform layer for Linux and other POSIX systems.
#include "platform/Platform.h"
#include "platform/PlatformSystem.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/statfs.h>
#endif

extern char** environ;

namespace ryl::platform {

namespace {

// Builds the 8-bit upper-case table by the Windows-1252 rules, so that
// case-insensitive results on POSIX match the Windows build byte for byte.
struct UpperTable {
  unsigned char map[256];
  UpperTable() {
    for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
    for (int b = 'a'; b <= 'z'; ++b) map[b] = static_cast<unsigned char>(b - 0x20);
    for (int b = 0xE0; b <= 0xFE; ++b)
      if (b != 0xF7) map[b] = static_cast<unsigned char>(b - 0x20);
    map[0x9A] = 0x8A;
    map[0x9C] = 0x8C;
    map[0x9E] = 0x8E;
    map[0xFF] = 0x9F;
  }
};

}  // namespace

// "/" starts an absolute path here, so only "-" can start an option.
std::string_view SwitchChars() { return "-"; }

#if defined(__linux__)
std::string_view OsShortName() { return "Linux"; }
std::string_view OsName() { return "Linux"; }
#elif defined(__APPLE__)
std::string_view OsShortName() { return "macOS"; }
std::string_view OsName() { return "macOS"; }
#else
std::string_view OsShortName() { return "Unix"; }
std::string_view OsName() { return "Unix"; }
#endif

// Without a registered argv (a library user who never called SetRuntimeArgs),
// Linux still tells us the arguments through procfs.
std::vector<std::string> SystemRuntimeArgs() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

std::optional<std::vector<std::string>> PreSplitCommandLine() {
  // The shell has split and unquoted the words already. An empty word is what a
  // Windows user gets from "" there, so it becomes that pair of quotes: it then
  // reads as an empty option value instead of vanishing.
  std::vector<std::string> args = RuntimeArgs();
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i].empty()) args[i] = "\"\"";
  return args;
}

std::string RawCommandLine() {
  std::string line;
  for (const std::string& arg : RuntimeArgs()) {
    if (!line.empty()) line += ' ';
    if (arg.empty() || arg.find(' ') != std::string::npos)
      line += '"' + arg + '"';
    else
      line += arg;
  }
  return line;
}

std::string ExecutablePath() {
#if defined(__linux__)
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n > 0 && static_cast<std::size_t>(n) < buf.size()) {
    buf.resize(static_cast<std::size_t>(n));
    return buf;
  }
#endif
  std::vector<std::string> args = RuntimeArgs();
  return args.empty() ? std::string() : args.front();
}

const unsigned char* UpperCaseTable() {
  static const UpperTable table;
  return table.map;
}

std::string_view PathDelimiters() { return "/"; }

bool IsDirectory(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int CreateDirectories(const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(name, ec);
  if (IsDirectory(name)) return 0;
  return ec ? ec.value() : EIO;
}

// File names are bytes here, so they pass through unchanged.
std::filesystem::path PathFromNative(const std::string& name) { return std::filesystem::path(name); }
std::string PathToNative(const std::filesystem::path& path) { return path.string(); }

bool OpenUrl(const std::string& address) {
#if defined(__APPLE__)
  const char* opener = "open";
#else
  const char* opener = "xdg-open";
#endif
  // Started directly, never through a shell, so the address is one argument
  // whatever it holds; the opener's chatter must not mix with our output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string arg0 = opener, arg1 = address;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // Openers hand the address to the browser and return at once; one that
  // lingers is left to finish on its own.
  for (int waited = 0; waited < 200; ++waited) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || done < 0) break;
    usleep(10 * 1000);
  }
  return true;
}

namespace {

// Gives the advice for the whole units of `unit` bytes that lie inside the buffer: the
// bytes around it may belong to others.
void AdviseInside(void* data, std::size_t size, std::uintptr_t unit, int advice) {
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + unit - 1) & ~(unit - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(unit - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

}  // namespace

void AdviseLargeBuffer(void* data, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  AdviseInside(data, size, 2u << 20, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

FileStamp StampOf(std::FILE* file) {
  struct stat st {};
  FileStamp stamp;
  if (::fstat(::fileno(file), &st) != 0) return stamp;
  if (S_ISREG(st.st_mode)) stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

std::int64_t FileClockNow() {
  struct timespec now {};
#if defined(CLOCK_REALTIME_COARSE)
  // The kernel stamps files from its coarse clock: a file written in this tick may
  // carry a time a little before the fine clock's now.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
  ::clock_gettime(CLOCK_REALTIME, &now);
#endif
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  return std::fopen(fileName.c_str(), mode);
}

bool MayWriteExisting(const std::string& fileName) {
  // By the effective user, as opening the file would check it.
  return ::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

// --- Paths -----------------------------------------------------------------------------

namespace {

// Closes a descriptor when it goes.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int d) : fd(d) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

std::string ReadLink(int dirFd, const char* name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dirFd, name, target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The path of an open directory as the kernel resolved it, links and all.
std::string PathOfDescriptor(int fd) {
#if defined(__linux__)
  return ReadLink(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str());
#else
  (void)fd;
  return {};
#endif
}

// Where the kernel takes `dir`: a path without links, or empty when it cannot be reached
// (it is missing, or a link on the way may not be followed).
std::string ResolvedDirectory(const std::string& dir) {
#if defined(__linux__)
  // Opened by the kernel, so that every rule for following links applies.
  Descriptor d(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return d.fd < 0 ? std::string() : PathOfDescriptor(d.fd);
#else
  char* real = ::realpath(dir.c_str(), nullptr);
  std::string resolved = real ? real : "";
  std::free(real);
  return resolved;
#endif
}

std::string CurrentDirectory() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

}  // namespace

std::string FullPathName(const std::string& name) {
  std::string path;
  if (name.empty() || name.front() != '/') {
    path = CurrentDirectory();
    if (path.empty()) return name;
  }
  path += '/';
  path += name;
  // The parts one by one: "." goes, and ".." takes away the part before it unless that
  // part is a link; then it goes to the parent of the link's target, as the kernel does.
  // Where that target cannot be reached, the ".." stays, so that the kernel, not a
  // guess, says what the name means.
  std::string out;
  bool kept = false;  // a ".." that stayed: the parts after it are taken as they are
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !kept) {
      struct stat st {};
      if (!out.empty() && ::lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::string target = ResolvedDirectory(out);
        if (target.empty()) {
          kept = true;
          out += "/..";
          continue;
        }
        out = target;
      }
      const std::size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos ? 0 : slash);
      continue;
    }
    out += '/';
    out += part;
  }
  if (out.empty()) return "/";
  // "dir/" names a folder, whatever is done with it.
  if (!name.empty() && name.back() == '/' && !kept) out += '/';
  return out;
}

namespace {

// A name in /proc/<this process>/fd (or in one of its threads' fd folders): the
// descriptor it names, or -1.
int OwnDescriptorNamed(int dirFd, const std::string& name) {
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) return -1;
  const std::string dir = PathOfDescriptor(dirFd);
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
  if (dir.compare(0, own.size(), own) != 0) return -1;
  const std::string_view rest = std::string_view(dir).substr(own.size());
  const bool threadFds = rest.size() > 8 && rest.substr(0, 5) == "task/" && rest.substr(rest.size() - 3) == "/fd" &&
                         rest.substr(5, rest.size() - 8).find_first_not_of("0123456789") == std::string_view::npos;
  if (rest != "fd" && !threadFds) return -1;
  return std::stoi(name);
}

bool OnProcFs(int dirFd) {
#if defined(__linux__)
  struct statfs fs {};
  return ::fstatfs(dirFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
#else
  (void)dirFd;
  return false;
#endif
}

}  // namespace

#if defined(__linux__)
// Enough to look inside a folder, even one that may not be listed.
constexpr int kLookupFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kLookupFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

int FindOutputPlace(const std::string& name, OutputPlace& place) {
  std::string current = name;
  for (int hops = 0; hops <= 40; ++hops) {
    const std::size_t slash = current.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : current.substr(0, slash);
    const std::string base = slash == std::string::npos ? current : current.substr(slash + 1);
    place = OutputPlace{};
    place.path = current;
    Descriptor d(::open(dir.c_str(), kLookupFlags));
    struct stat st {};
    // A folder that cannot be opened, or a name not there yet: the writer meets the
    // system's own reason when it creates its file beside it.
    if (d.fd < 0 || base.empty() || ::fstatat(d.fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (d.fd >= 0 && base.empty()) return EISDIR;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      if (!S_ISREG(st.st_mode)) place = OutputPlace{OutputPlace::kWriteInto, name, -1};
      return 0;
    }
    // /proc's links name open files: /dev/stdout and /dev/fd/N lead here. Such an
    // output is written into, whatever the file is, and never replaced.
    if (OnProcFs(d.fd)) {
      place.fd = OwnDescriptorNamed(d.fd, base);
      place.kind = place.fd >= 0 ? OutputPlace::kDuplicate : OutputPlace::kWriteInto;
      place.path = name;
      return 0;
    }
    // The kernel's rule for links in a shared folder such as /tmp: follow one only where
    // its owner is the follower or the folder's owner. Kept here whatever the system's
    // setting, since the link is read by us, not followed by the kernel.
    struct stat dirSt {};
    if (::fstat(d.fd, &dirSt) != 0) return errno;
    if ((dirSt.st_mode & S_ISVTX) && (dirSt.st_mode & S_IWOTH) && st.st_uid != ::geteuid() &&
        st.st_uid != dirSt.st_uid)
      return kUnsafeLinkError;
    const std::string target = ReadLink(d.fd, base.c_str());
    if (target.empty()) return errno;
    current = target.front() == '/' ? target : (dir == "/" ? "" : dir) + "/" + target;
  }
  return ELOOP;
}

std::size_t MaxFileNameLength(const std::string& directory) {
  const long max = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : 255;
}

std::FILE* OpenDescriptor(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::FILE* file = ::fdopen(copy, "wb");
  if (!file) {
    const int error = errno;
    ::close(copy);
    errno = error;
  }
  return file;
}

// --- Temporary files and the signals that end a process --------------------------------

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files to remove should a termination signal come. The handler reads them
// and nothing else; a slot's name is written before it is marked taken.
struct PendingFile {
  enum State : int { kFree, kFilling, kTaken };
  std::atomic<int> state{kFree};
  char name[4096];
};
PendingFile pendingFiles[8];

std::mutex handlersMutex;  // guards the two below; never taken by the handler
int handlerUsers = 0;
struct sigaction previousActions[std::size(kTerminationSignals)];

std::size_t SignalSlot(int signal) {
  for (std::size_t k = 0; k < std::size(kTerminationSignals); ++k)
    if (kTerminationSignals[k] == signal) return k;
  return 0;
}

void RemovePendingFiles(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  for (PendingFile& file : pendingFiles)
    if (file.state.load(std::memory_order_acquire) == PendingFile::kTaken) ::unlink(file.name);
  const struct sigaction& previous = previousActions[SignalSlot(signal)];
  errno = savedErrno;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // The signal's own ending, with its usual status: it is held until this returns.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Called with the termination signals held.
void InstallHandlers() {
  std::lock_guard<std::mutex> lock(handlersMutex);
  if (handlerUsers++ > 0) return;
  for (std::size_t k = 0; k < std::size(kTerminationSignals); ++k) {
    struct sigaction action {};
    action.sa_sigaction = RemovePendingFiles;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : kTerminationSignals) sigaddset(&action.sa_mask, s);
    ::sigaction(kTerminationSignals[k], nullptr, &previousActions[k]);
    // A signal that was ignored (nohup) stays ignored.
    if (!(previousActions[k].sa_flags & SA_SIGINFO) && previousActions[k].sa_handler == SIG_IGN) continue;
    ::sigaction(kTerminationSignals[k], &action, nullptr);
  }
}

void RestoreHandlers() {
  std::lock_guard<std::mutex> lock(handlersMutex);
  if (--handlerUsers > 0) return;
  for (std::size_t k = 0; k < std::size(kTerminationSignals); ++k)
    ::sigaction(kTerminationSignals[k], &previousActions[k], nullptr);
}

// Takes a slot for a file about to be made, and puts the handlers in place; null when
// every slot is taken or the name is too long to be removed by name anyway.
PendingFile* ReservePendingFile(std::size_t nameSize) {
  if (nameSize >= sizeof(PendingFile::name)) return nullptr;
  for (PendingFile& file : pendingFiles) {
    int expected = PendingFile::kFree;
    if (file.state.compare_exchange_strong(expected, PendingFile::kFilling, std::memory_order_acq_rel)) {
      InstallHandlers();
      return &file;
    }
  }
  return nullptr;
}

// The handler reads a slot's name only once the slot is marked taken.
void NotePendingFile(PendingFile* file, const std::string& name) {
  std::memcpy(file->name, name.c_str(), name.size() + 1);
  file->state.store(PendingFile::kTaken, std::memory_order_release);
}

void ReleasePendingFile(PendingFile* file) {
  file->state.store(PendingFile::kFree, std::memory_order_release);
  RestoreHandlers();
}

void ForgetPendingFile(const std::string& name) {
  for (PendingFile& file : pendingFiles)
    if (file.state.load(std::memory_order_acquire) == PendingFile::kTaken && name == file.name) {
      ReleasePendingFile(&file);
      return;
    }
}

const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// While it lives, the calling thread holds back interrupt, termination and hang-up
// signals; they come once it ends.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : kTerminationSignals) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~TerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t saved_;  // the thread's signal mask before
};

}  // namespace

std::FILE* CreateTemporaryFile(const std::string& directory, const std::string& prefix, const std::string& like,
                               std::string& name) {
  struct stat likeSt {};
  const bool replacing = ::stat(like.c_str(), &likeSt) == 0;
  const std::string stem = (directory.empty() ? std::string(".") : directory) + "/" + prefix;
  std::random_device random;
  // Held until the name is noted, so that no signal finds the file made but not noted;
  // the handlers are in place before the file is made, for the threads that do not
  // hold the signals.
  TerminationSignalsHeld held;
  PendingFile* pending = ReservePendingFile(stem.size() + 6);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem;
    for (int k = 0; k < 6; ++k) candidate += kNameChars[random() % (sizeof kNameChars - 1)];
    // A new output gets the mode any new file gets, by the kernel's own umask and
    // default ACL; one that replaces a file starts private and takes that file's mode.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          replacing ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    if (pending) NotePendingFile(pending, candidate);
    if (replacing) {
      // Best effort: only root may give the file to another owner, and a failure
      // leaves the file ours, as a rewrite by us would.
      if (likeSt.st_uid != ::geteuid() || likeSt.st_gid != ::getegid())
        (void)!::fchown(fd, likeSt.st_uid, likeSt.st_gid);
      ::fchmod(fd, likeSt.st_mode & 07777);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
      const int error = errno;
      ::close(fd);
      ::unlink(candidate.c_str());
      errno = error;
      break;
    }
    name = std::move(candidate);
    return file;
  }
  const int error = errno;
  if (pending) ReleasePendingFile(pending);
  errno = error;
  return nullptr;
}

bool CommitTemporaryFile(const std::string& temporary, const std::string& target) {
  TerminationSignalsHeld held;
  if (::rename(temporary.c_str(), target.c_str()) != 0) return false;
  ForgetPendingFile(temporary);
  return true;
}

void DiscardTemporaryFile(const std::string& temporary) {
  TerminationSignalsHeld held;
  const int error = errno;
  ::unlink(temporary.c_str());
  ForgetPendingFile(temporary);
  errno = error;
}

bool WriteFileBytes(std::FILE* file, const char* data, std::size_t size) {
  return std::fwrite(data, 1, size, file) == size;
}

bool WriteStdout(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void ReportWriteFailuresAsErrors() {
  // Without this, a reader that goes away kills the process with SIGPIPE, and a
  // file-size limit with SIGXFSZ, instead of letting the failed write be reported
  // (EPIPE, EFBIG) and the temporary file be removed.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::optional<std::uint16_t> ConsoleTextAttributes() {
  if (!StdoutIsTerminal()) return std::nullopt;
  return std::uint16_t{0x07};
}

// A terminal has no attribute call: colours are escape sequences in the text.
bool ConsoleColorsInBand() { return true; }
bool SetConsoleTextAttributes(std::uint16_t) { return false; }

// There is no console output code page to keep; 0 stands for it and stays as it is.
std::uint32_t ConsoleOutputCodePage() { return 0; }
bool SetConsoleOutputCodePage(std::uint32_t codePage) { return codePage == 0; }

}  // namespace ryl::platform
