// Platform layer, Windows: UTF-8 and wide text, and system errors as error numbers.
#include "platform/WindowsText.h"

#include <cerrno>

#include "Utf8.h"

namespace ryl::platform {

// The program's text is UTF-8 on every Windows version, so that every name and value
// from the command line is carried whole; the manifest makes the process's own code page
// UTF-8 too, where the system honours it (Windows 10 1903 and later), for the C run-time.
// A half of a surrogate pair, which Windows lets a name or a command line hold, is
// written in UTF-8's form for its number (ED A0 80 for U+D800) rather than as U+FFFD:
// the name round-trips, and a value that holds one can be refused as it is.
std::string ToUtf8(const wchar_t* text, int length) {
  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  for (int k = 0; k < length; ++k) {
    char32_t c = static_cast<char16_t>(text[k]);
    if (IS_HIGH_SURROGATE(text[k]) && k + 1 < length && IS_LOW_SURROGATE(text[k + 1]))
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[++k]) - 0xDC00);
    AppendUtf8(out, c);
  }
  return out;
}

namespace {

// The program's text as wide text: what ToUtf8 writes comes back as it was, halves of
// surrogate pairs too, unless `strict`, which takes characters only. A byte that is no
// part of such a form is U+FFFD, or, when `strict`, fails the whole.
std::optional<std::wstring> Widened(std::string_view text, bool strict) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = DecodeUtf8(text.substr(at));
    if (c.length == 0 || (strict && IsSurrogate(c.code))) {
      if (strict) return std::nullopt;
      out += L'\uFFFD';
      ++at;
      continue;
    }
    if (c.code >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((c.code - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c.code);
    }
    at += c.length;
  }
  return out;
}

}  // namespace

std::wstring FromUtf8(const std::string& text) { return *Widened(text, false); }

std::optional<std::wstring> FromStrictUtf8(std::string_view text) { return Widened(text, true); }

// From the system's folder only, never from beside the program or the current folder;
// a system without that flag (Vista and 7 before KB2533623) has SHELL32 and ADVAPI32
// among its known DLLs, which load from there whatever is asked. A DLL loaded once stays
// for the run; loading it again only counts it.
FARPROC SystemProc(const wchar_t* dll, const char* name) {
  HMODULE loaded = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!loaded && GetLastError() == ERROR_INVALID_PARAMETER) loaded = LoadLibraryW(dll);
  return loaded ? GetProcAddress(loaded, name) : nullptr;
}

// Only a code that the error number gives back as it was (SystemWindows.cpp) becomes
// that number: every other one stays the system's own, so that a name the system calls
// invalid, a path it cannot find and a drive that is not there each say so, not "file
// not found".
int ErrnoFromLastError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
      return EPIPE;
    default:
      return kSystemErrorBase + static_cast<int>(error);
  }
}

SysError WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
      return SysError(ErrnoFromLastError(GetLastError()));
    data += written;
    size -= written;
  }
  return SysError();
}

}  // namespace ryl::platform
