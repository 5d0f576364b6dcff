// Platform layer, the system itself: its name, its code page's upper case and text, and
// its desktop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ryl::platform {

/// Short and long name of the operating system, as the banner shows them.
std::string_view OsShortName();
std::string_view OsName();

/// Upper-case table of the system's 8-bit code page: one byte maps to one byte.
const unsigned char* UpperCaseTable();

/// The code page in which a text file without a byte order mark is read: the system's
/// ANSI code page on Windows; 0 where text is bytes as they are.
std::uint32_t FileCodePage();

/// One character of the program's text (its UTF-8, not ASCII) as code page `codePage`
/// holds it: as it is, or as a letter and combining marks where the code page holds only
/// that form (1258 holds U+1EC7 as U+00EA U+0323); nothing where it holds neither, and
/// nothing where the platform has no code pages.
std::optional<std::string> CharacterInCodePage(std::string_view character, std::uint32_t codePage);

/// Asks the desktop to open an address in its default program; true when that could be started.
bool OpenUrl(const std::string& address);

/// The system's words for an error number that the platform layer or the C run-time
/// reported.
std::string ErrorText(int errorNumber);

/// The local time of `time`, by the thread-safe form of localtime; false when the
/// system cannot tell it.
bool LocalTime(std::time_t time, std::tm& local);

}  // namespace ryl::platform
