// Platform layer, Windows: UTF-8 and wide text, and system errors as error numbers.
#include "platform/WindowsText.h"

#include <cerrno>

namespace ryl::platform {

// The program's text is UTF-8 on every Windows version, so that every name and value
// from the command line is carried whole; the manifest makes the process's own code page
// UTF-8 too, where the system honours it (Windows 10 1903 and later), for the C run-time.
std::string ToUtf8(const wchar_t* text, int length) {
  if (length == 0) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

namespace {

// UTF-8 as wide text, by the system's rules for bytes that are no UTF-8 (`flags`: 0
// gives U+FFFD for them, MB_ERR_INVALID_CHARS fails the whole); nothing where it fails.
std::optional<std::wstring> Widened(std::string_view text, DWORD flags) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, text.data(), length, out.data(), size);
  return out;
}

}  // namespace

std::wstring FromUtf8(const std::string& text) { return Widened(text, 0).value_or(std::wstring()); }

std::optional<std::wstring> FromStrictUtf8(std::string_view text) { return Widened(text, MB_ERR_INVALID_CHARS); }

// From the system's folder only, never from beside the program or the current folder;
// a system without that flag (Vista and 7 before KB2533623) has SHELL32 and ADVAPI32
// among its known DLLs, which load from there whatever is asked. A DLL loaded once stays
// for the run; loading it again only counts it.
FARPROC SystemProc(const wchar_t* dll, const char* name) {
  HMODULE loaded = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!loaded && GetLastError() == ERROR_INVALID_PARAMETER) loaded = LoadLibraryW(dll);
  return loaded ? GetProcAddress(loaded, name) : nullptr;
}

int ErrnoFromLastError(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kSystemErrorBase + static_cast<int>(error);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

bool WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) {
      errno = ErrnoFromLastError(GetLastError());
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace ryl::platform
