// Platform layer, Windows: the program's 8-bit text and the system's wide text, and the
// system's error codes said as the C run-time's error numbers.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <string>

namespace ryl::platform {

/// Text in the process's ANSI code page; a character that it cannot hold becomes '?'.
std::string ToAnsi(const wchar_t* text, int length);
inline std::string ToAnsi(const std::wstring& text) { return ToAnsi(text.data(), static_cast<int>(text.size())); }

/// Text in the process's ANSI code page as the system's wide text.
std::wstring FromAnsi(const std::string& text);

/// Writes everything to a handle, in pieces that a DWORD can count; false with errno set.
bool WriteAll(HANDLE handle, const char* data, std::size_t size);

/// The C run-time's error number for a system error code; EIO for one it has none for.
int ErrnoFromLastError(DWORD error);

}  // namespace ryl::platform
