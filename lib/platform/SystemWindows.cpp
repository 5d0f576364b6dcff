// Platform layer, the system on Windows: names, the text's upper case, the code page of
// files, the shell.
#include "platform/System.h"

#include "platform/WindowsText.h"

#include <cerrno>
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

namespace {

// `wide` in `codePage`, where it goes there and comes back the same: never a look-alike
// ("best fit": Omega as O) nor '?', which the round trip catches where the flag alone
// lets one through.
std::optional<std::string> Narrowed(const std::wstring& wide, UINT codePage) {
  const int length = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int size =
      WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, out.data(), size, nullptr, &lossy);
  std::wstring back(wide.size() + 1, L'\0');
  const int backSize =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, out.data(), size, back.data(), static_cast<int>(back.size()));
  if (lossy || backSize != length || back.compare(0, wide.size(), wide) != 0) return std::nullopt;
  return out;
}

// Unicode's canonical forms, by the system (NORMALIZ on Vista, the same function in
// the system's own DLLs since): C composed, D decomposed. Empty where it cannot be had.
constexpr int kComposed = 1, kDecomposed = 2;
std::wstring Normalized(int form, const std::wstring& text) {
  using NormalizeStringFunction = int(WINAPI*)(int, LPCWSTR, int, LPWSTR, int);
  static const auto normalize = SystemFunction<NormalizeStringFunction>(L"normaliz.dll", "NormalizeString");
  if (!normalize || text.empty()) return {};
  const int length = static_cast<int>(text.size());
  std::wstring out(static_cast<std::size_t>(normalize(form, text.data(), length, nullptr, 0)) + 1, L'\0');
  const int size = normalize(form, text.data(), length, out.data(), static_cast<int>(out.size()));
  if (size <= 0) return {};
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// A character that the code page holds only as a letter and combining marks (1258 has
// U+00EA and U+0323, not U+1EC7): its decomposition with some of its marks composed
// into the letter, the most first, each form canonically the same character.
std::optional<std::string> DecomposedInCodePage(const std::wstring& character, UINT codePage) {
  const std::wstring decomposed = Normalized(kDecomposed, character);
  if (decomposed.size() < 2 || decomposed.size() > 5 || IS_HIGH_SURROGATE(decomposed[0])) return std::nullopt;
  const std::size_t marks = decomposed.size() - 1;
  for (unsigned composed = (1u << marks) - 1;; --composed) {
    std::wstring letter(1, decomposed[0]), rest;
    for (std::size_t k = 0; k < marks; ++k) ((composed >> k) & 1 ? letter : rest) += decomposed[k + 1];
    const std::wstring form = Normalized(kComposed, letter) + rest;
    if (Normalized(kDecomposed, form) == decomposed)
      if (std::optional<std::string> held = Narrowed(form, codePage)) return held;
    if (composed == 0) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> CharacterInCodePage(std::string_view character, std::uint32_t codePage) {
  const std::optional<std::wstring> wide = FromStrictUtf8(character);
  if (!wide) return std::nullopt;
  if (std::optional<std::string> held = Narrowed(*wide, codePage)) return held;
  return DecomposedInCodePage(*wide, codePage);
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

namespace {

// The system's code for an error number that the C run-time or this layer gave, so that
// every reason is said in the system's words and language; 0 where it has none.
DWORD SystemCodeOf(int errorNumber) {
  if (errorNumber >= kSystemErrorBase) return static_cast<DWORD>(errorNumber - kSystemErrorBase);
  switch (errorNumber) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case EIO:
      return ERROR_IO_DEVICE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      return 0;
  }
}

// The system's text for a code, as the run-time's reasons are said: one line, no full
// stop; empty where the system has none.
std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = length > 0 ? ToUtf8(text, static_cast<int>(length)) : std::string();
  if (text) LocalFree(text);
  while (!said.empty() && (said.back() == '\r' || said.back() == '\n' || said.back() == ' ' || said.back() == '.'))
    said.pop_back();
  return said;
}

}  // namespace

// The C run-time's English only where the system has no words of its own (a folder
// where a file was asked for).
std::string ErrorText(int errorNumber) {
  const DWORD code = SystemCodeOf(errorNumber);
  if (code != 0)
    if (std::string said = SystemText(code); !said.empty()) return said;
  if (errorNumber >= kSystemErrorBase) return "System error " + std::to_string(code);
  // strerror_s, not strerror: another thread's call cannot overwrite the text.
  char buffer[256] = "";
  return strerror_s(buffer, sizeof buffer, errorNumber) == 0 ? buffer : "Unknown error";
}

bool LocalTime(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

}  // namespace ryl::platform
