// Platform layer, the system on Linux: names, Windows-1252 upper case, xdg-open.
#include "platform/System.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>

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

std::string_view OsShortName() { return "Linux"; }
std::string_view OsName() { return "Linux"; }

// A value is bytes here, in whatever the user's shell and the template hold.
std::uint32_t FileCodePage() { return 0; }
std::optional<std::string> CharacterInCodePage(std::string_view, std::uint32_t) { return std::nullopt; }

const unsigned char* UpperCaseTable() {
  static const UpperTable table;
  return table.map;
}

bool OpenUrl(const std::string& address) {
  const char* opener = "xdg-open";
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

// strerror_r comes in two forms: GNU's gives its text back, POSIX's fills the buffer.
[[maybe_unused]] const char* TextOf(const char* given, const char*) { return given; }
[[maybe_unused]] const char* TextOf(int failed, const char* buffer) { return failed == 0 ? buffer : "Unknown error"; }

}  // namespace

// strerror_r, not strerror: another thread's call cannot overwrite the text.
std::string ErrorText(int errorNumber) {
  char buffer[256] = "";
  return TextOf(::strerror_r(errorNumber, buffer, sizeof buffer), buffer);
}

bool LocalTime(std::time_t time, std::tm& local) { return ::localtime_r(&time, &local) != nullptr; }

}  // namespace ryl::platform
