// Platform layer, the console on Windows: the console API's text, attributes and code page.
#include "platform/Console.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/WindowsText.h"

namespace ryl::platform {

namespace {

HANDLE StdoutHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// What one WriteConsoleW takes at most: older consoles refuse a call of much more than
// 64 KiB.
constexpr std::size_t kConsoleChunk = 8192;

// The program's UTF-8 as the console's own characters, whatever its code page, which
// stays as the user set it: a console reads the bytes of WriteFile in that code page
// (850, 852, 866), where every letter outside ASCII came out as two or three others.
// A piece never ends inside a surrogate pair.
SysError WriteConsoleText(HANDLE out, const char* data, std::size_t size) {
  const std::wstring text = FromUtf8(std::string(data, size));
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = std::min(kConsoleChunk, text.size() - at);
    if (at + length < text.size() && IS_HIGH_SURROGATE(text[at + length - 1])) --length;
    DWORD written = 0;
    if (!WriteConsoleW(out, text.data() + at, static_cast<DWORD>(length), &written, nullptr) || written == 0)
      return SysError(ErrnoFromLastError(GetLastError()));
    at += written;
  }
  return SysError();
}

// The system locale's OEM code page: the manifest makes the process's own (GetOEMCP)
// UTF-8, as it does GetACP.
UINT SystemOemCodePage() {
  DWORD codePage = 0;
  if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTCODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t)) == 0)
    return GetOEMCP();
  return codePage;
}

// Text for a pipe or a file, in the code page that its reader decodes: cmd's `type` and
// `for /f`, MSBuild's Exec and .NET's console read redirected text in the console's
// output code page, or the OEM code page where the process has no console; `chcp 65001`
// makes that UTF-8. A character that the code page lacks becomes what the system's own
// conversion makes of it, as it does for cmd's own output.
SysError WriteRedirectedText(HANDLE out, const char* data, std::size_t size) {
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = SystemOemCodePage();
  if (codePage == CP_UTF8) return WriteAll(out, data, size);
  const std::wstring text = FromUtf8(std::string(data, size));
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return length == 0 ? SysError() : SysError(ErrnoFromLastError(GetLastError()));
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), needed, nullptr, nullptr);
  return WriteAll(out, bytes.data(), bytes.size());
}

}  // namespace

// A console gets characters, anything else (a pipe, a file) the bytes of its code page;
// no text-mode translation turns CR LF into CR CR LF, and no run-time buffer sits between
// a write and a colour change.
SysError WriteStdout(const char* data, std::size_t size) {
  HANDLE out = StdoutHandle();
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return SysError(EBADF);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) return WriteConsoleText(out, data, size);
  return WriteRedirectedText(out, data, size);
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
