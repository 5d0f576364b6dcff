// Platform layer, the system on Windows: names, the text's upper case, the code page of
// files, the shell.
#include "platform/System.h"

#include "platform/WindowsText.h"

#include <cstring>

namespace ryl::platform {

namespace {

// The upper-case table of the program's text, which is UTF-8 (WindowsText.h): only the
// ASCII bytes are whole characters of one byte there, so only a to z change, and text
// never changes its length. (What CharUpperBuffW gave for each byte, without loading
// USER32 at every start.)
struct UpperTable {
  unsigned char map[256];
  UpperTable() {
    for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
  }
};

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string_view OsShortName() { return "Win"; }
std::string_view OsName() { return "Windows"; }

// The system locale's ANSI code page: what programs without a manifest of their own, such
// as Delphi's compiler, read a file without a byte order mark in. (The process's own code
// page, GetACP, is UTF-8 by the manifest.) Where "Use Unicode UTF-8 for worldwide
// language support" is set, the compiler reads UTF-8 but the locale still names its code
// page; a template with a byte order mark is right everywhere.
std::uint32_t FileCodePage() {
  DWORD codePage = 0;
  if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t)) == 0)
    return GetACP();
  return codePage;
}

// Every ANSI code page holds ASCII as it is. Elsewhere a character that the code page
// cannot hold is refused rather than given a look-alike ("best fit": Omega as O) or '?';
// the round trip back catches what the flag alone lets through.
std::optional<std::string> TextInFileCodePage(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  const UINT codePage = FileCodePage();
  if (codePage == CP_UTF8) return TextInUtf8(text);
  const std::optional<std::wstring> wide = FromStrictUtf8(text);
  if (!wide) return std::nullopt;
  const int length = static_cast<int>(wide->size());
  BOOL lossy = FALSE;
  const int size =
      WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide->data(), length, nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide->data(), length, out.data(), size, nullptr, &lossy);
  std::wstring back(wide->size() + 1, L'\0');
  const int backSize =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, out.data(), size, back.data(), static_cast<int>(back.size()));
  if (lossy || backSize != length || back.compare(0, wide->size(), *wide) != 0) return std::nullopt;
  return out;
}

// The program's text is UTF-8 already; only bytes that are not UTF-8 are refused.
std::optional<std::string> TextInUtf8(std::string_view text) {
  if (!IsAscii(text) && !FromStrictUtf8(text)) return std::nullopt;
  return std::string(text);
}

const unsigned char* UpperCaseTable() {
  static const UpperTable table;
  return table.map;
}

bool OpenUrl(const std::string& address) {
  // SHELL32 is loaded only here: every other run starts and ends without it.
  using ShellExecuteAFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
  const auto shellExecute = SystemFunction<ShellExecuteAFunction>(L"shell32.dll", "ShellExecuteA");
  if (!shellExecute) return false;
  // The shell reports success with a value above 32.
  HINSTANCE result = shellExecute(nullptr, "open", address.c_str(), "", "", SW_SHOW);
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
  std::string said = length > 0 ? ToUtf8(text, static_cast<int>(length)) : std::string();
  if (text) LocalFree(text);
  // Said as the run-time's reasons are: one line, no full stop.
  while (!said.empty() && (said.back() == '\r' || said.back() == '\n' || said.back() == ' ' || said.back() == '.'))
    said.pop_back();
  return said.empty() ? "System error " + std::to_string(errorNumber - kSystemErrorBase) : said;
}

bool LocalTime(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

void AdviseLargeBuffer(void*, std::size_t) {}

}  // namespace ryl::platform
