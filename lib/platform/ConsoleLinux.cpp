// Platform layer, the console on Linux: a terminal takes its colours as escape sequences.
#include "platform/Console.h"

#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace ryl::platform {

SysError WriteStdout(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError(errno);
    }
    if (n == 0) return SysError(EIO);  // nothing taken: the stream is no longer written to
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return SysError();
}

void ReportWriteFailuresAsErrors() {
  // Without this, a reader that goes away kills the process with SIGPIPE, and a
  // file-size limit with SIGXFSZ, instead of letting the failed write be reported
  // (EPIPE, EFBIG) and the temporary file be removed.
  // Neither can fail: both signals exist and may be ignored.
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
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
