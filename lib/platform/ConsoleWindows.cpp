// Platform layer, the console on Windows: the console API's attributes and code page.
#include "platform/Console.h"

#include <cerrno>

#include "platform/WindowsText.h"

namespace ryl::platform {

namespace {

HANDLE StdoutHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

}  // namespace

// Bytes go to the handle as they are: no text-mode translation turns CR LF into
// CR CR LF, and no run-time buffer sits between a write and a colour change.
bool WriteStdout(const char* data, std::size_t size) {
  HANDLE out = StdoutHandle();
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return WriteAll(out, data, size);
}

// Windows has no SIGPIPE nor SIGXFSZ: such writes already fail.
void ReportWriteFailuresAsErrors() {}

bool StdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(StdoutHandle(), &mode) != 0;
}

std::optional<std::uint16_t> ConsoleTextAttributes() {
  HANDLE out = StdoutHandle();
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return std::nullopt;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return std::nullopt;
  return static_cast<std::uint16_t>(info.wAttributes);
}

bool ConsoleColorsInBand() { return false; }

bool SetConsoleTextAttributes(std::uint16_t attributes) {
  return SetConsoleTextAttribute(StdoutHandle(), attributes) != 0;
}

std::uint32_t ConsoleOutputCodePage() { return GetConsoleOutputCP(); }

bool SetConsoleOutputCodePage(std::uint32_t codePage) { return SetConsoleOutputCP(codePage) != 0; }

}  // namespace ryl::platform
