// Platform layer, Windows: the program's 8-bit text (UTF-8) and the system's wide text, and the
// system's error codes said as the C run-time's error numbers.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SysError.h"

namespace ryl::platform {

/// The system's wide text as the program's 8-bit text, which is UTF-8 on Windows
/// whatever the code pages; a half of a surrogate pair in UTF-8's form for its number
/// (ED A0 80 for U+D800), so that FromUtf8 gives it back.
std::string ToUtf8(const wchar_t* text, int length);
inline std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.data(), static_cast<int>(text.size())); }

/// The program's 8-bit text (UTF-8) as the system's wide text; a byte that is no part of
/// a character (nor of a half surrogate as ToUtf8 writes it) becomes U+FFFD.
std::wstring FromUtf8(const std::string& text);

/// A function of a system DLL that only some runs need (SHELL32 for the home page,
/// ADVAPI32 for a replaced file's access rights), loaded at its first use rather than
/// at every start, where each costs a start under Wine some milliseconds; null where it
/// cannot be had.
FARPROC SystemProc(const wchar_t* dll, const char* name);
template <typename Function>
Function SystemFunction(const wchar_t* dll, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(SystemProc(dll, name)));  // NOLINT
}

/// The program's 8-bit text as wide text where every byte of it is UTF-8 of characters
/// (no half of a surrogate pair); nothing otherwise.
std::optional<std::wstring> FromStrictUtf8(std::string_view text);

/// Writes everything to a handle, in pieces that a DWORD can count.
SysError WriteAll(HANDLE handle, const char* data, std::size_t size);

/// Error numbers from here on carry a system error code (kSystemErrorBase + the code):
/// ErrorText gives the system's text for them.
inline constexpr int kSystemErrorBase = 0x20000000;

/// The error number for a system error code: the C run-time's where that number gives
/// the same code back (ERROR_FILE_NOT_FOUND as ENOENT), kSystemErrorBase + the code for
/// every other.
int ErrnoFromLastError(DWORD error);

/// The longest name of one part of a path, in UTF-16 units: the limit of NTFS, exFAT,
/// ReFS and FAT's long names alike. (Asking the volume makes Wine complain of its root.)
inline constexpr std::size_t kMaxComponentLength = 255;

}  // namespace ryl::platform
