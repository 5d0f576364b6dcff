// Platform layer, the system on Windows: names, the ANSI code page's upper case, the shell.
#include "platform/System.h"

#include "platform/WindowsText.h"

#include <cstring>

#include <shellapi.h>

namespace ryl::platform {

namespace {

// The upper-case table of the ANSI code page: each byte that is a whole character
// there is upper-cased by the system, and kept when its upper case is no single byte.
// Under a multi-byte code page (UTF-8) only the ASCII letters are single-byte
// characters, so text never changes its length.
struct UpperTable {
  unsigned char map[256];
  UpperTable() {
    for (int b = 0; b < 256; ++b) {
      map[b] = static_cast<unsigned char>(b);
      const char in = static_cast<char>(b);
      wchar_t wide = 0;
      if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) != 1) continue;
      CharUpperBuffW(&wide, 1);
      char out[8];
      BOOL lossy = FALSE;
      const bool utf8 = GetACP() == CP_UTF8;  // takes neither flag nor default-char report
      int n = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, &wide, 1, out, sizeof out, nullptr,
                                  utf8 ? nullptr : &lossy);
      if (n == 1 && !lossy) map[b] = static_cast<unsigned char>(out[0]);
    }
  }
};

}  // namespace

std::string_view OsShortName() { return "Win"; }
std::string_view OsName() { return "Windows"; }

const unsigned char* UpperCaseTable() {
  static const UpperTable table;
  return table.map;
}

bool OpenUrl(const std::string& address) {
  // The shell reports success with a value above 32.
  HINSTANCE result = ShellExecuteA(nullptr, "open", address.c_str(), "", "", SW_SHOW);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

std::string ErrorText(int errorNumber) {
  if (errorNumber < kSystemErrorBase) {
    // strerror_s, not strerror: another thread's call cannot overwrite the text.
    char buffer[256] = "";
    return strerror_s(buffer, sizeof buffer, errorNumber) == 0 ? buffer : "Unknown error";
  }
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(errorNumber - kSystemErrorBase), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = length > 0 ? ToAnsi(text, static_cast<int>(length)) : std::string();
  if (text) LocalFree(text);
  // Said as the run-time's reasons are: one line, no full stop.
  while (!said.empty() && (said.back() == '\r' || said.back() == '\n' || said.back() == ' ' || said.back() == '.'))
    said.pop_back();
  return said.empty() ? "System error " + std::to_string(errorNumber - kSystemErrorBase) : said;
}

bool LocalTime(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

void AdviseLargeBuffer(void*, std::size_t) {}

}  // namespace ryl::platform
