// Platform layer for Linux and other POSIX systems.
#include "platform/Platform.h"
#include "platform/PlatformSystem.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::shared_ptr<const char> MapWholeFile(std::FILE* file, std::size_t& size) {
  struct stat st {};
  const int fd = ::fileno(file);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
  const std::size_t length = static_cast<std::size_t>(st.st_size);
  void* data = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  ::madvise(data, length, MADV_SEQUENTIAL);
  size = length;
  return std::shared_ptr<const char>(static_cast<const char*>(data),
                                     [length](const char* p) { ::munmap(const_cast<char*>(p), length); });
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

void PrefaultForWriting(void* data, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  AdviseInside(data, size, static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)), MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

std::int64_t FileSize(std::FILE* file) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  return std::fopen(fileName.c_str(), mode);
}

std::FILE* CreateUniqueFile(const std::string& directory, const std::string& prefix, std::string& name) {
  std::string pattern = (directory.empty() ? std::string(".") : directory) + "/" + prefix + "XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    int error = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    errno = error;
    return nullptr;
  }
  name = pattern;
  return file;
}

bool MayWriteExisting(const std::string& fileName) {
  return ::access(fileName.c_str(), W_OK) == 0 || errno == ENOENT;
}

void CopyFileMode(std::FILE* file, const std::string& like) {
  const int fd = ::fileno(file);
  struct stat st {};
  if (::stat(like.c_str(), &st) == 0) {
    // Best effort: only root may give the file to another owner, and a failure
    // leaves the file ours, as a rewrite by us would.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)!::fchown(fd, st.st_uid, st.st_gid);
    ::fchmod(fd, st.st_mode & 07777);
    return;
  }
  // mkstemp makes the file private; a new output gets what any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

bool RenameOver(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool WriteFileBytes(std::FILE* file, const char* data, std::size_t size) {
  return std::fwrite(data, 1, size, file) == size;
}

bool RemoveFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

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

void ReportBrokenPipeAsWriteError() {
  // Without this, a reader that goes away kills the process with SIGPIPE
  // instead of letting the failed write be reported.
  std::signal(SIGPIPE, SIG_IGN);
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
