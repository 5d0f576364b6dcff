// Platform layer: the few operating-system services the library needs, behind one narrow API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ryl::platform {

/// Characters that start a short option on this platform.
std::string_view SwitchChars();

/// Short and long name of the operating system, as the banner shows them.
std::string_view OsShortName();
std::string_view OsName();

/// Remembers the run-time's argument list (argv); the program entry calls it once.
void SetRuntimeArgs(int argc, const char* const* argv);

/// The run-time's argument list, program path first: the registered one, or the
/// system's when none was registered.
std::vector<std::string> RuntimeArgs();

/// The process's raw command line as one 8-bit string, program path first.
std::string RawCommandLine();

/// The arguments as the shell already split them (program path first), or nothing
/// where the platform hands over one raw line that the parser must split itself.
std::optional<std::vector<std::string>> PreSplitCommandLine();

/// Full path of the running executable as the system reports it; empty if unknown.
std::string ExecutablePath();

/// Upper-case table of the system's 8-bit code page: one byte maps to one byte.
const unsigned char* UpperCaseTable();

/// Characters that separate the parts of a path.
std::string_view PathDelimiters();

/// Converts between the program's 8-bit file names and the file system's paths.
std::filesystem::path PathFromNative(const std::string& name);
std::string PathToNative(const std::filesystem::path& path);

/// Asks the desktop to open an address in its default program; true when that could be started.
bool OpenUrl(const std::string& address);

/// The whole of an open regular file, mapped into memory read-only, and its size; null
/// where that cannot be done (a pipe, a device, an empty file, or a platform without it),
/// and the caller reads the file instead. The mapping lives as long as the pointer.
std::shared_ptr<const char> MapWholeFile(std::FILE* file, std::size_t& size);

/// Lets the system back a large fresh buffer with huge pages, where it can: fewer page
/// faults when it is first written.
void AdviseLargeBuffer(void* data, std::size_t size);

/// Takes the page faults of a fresh buffer's first write now, on the calling thread,
/// without changing its bytes; a hint that may do nothing.
void PrefaultForWriting(void* data, std::size_t size);

/// The size of an open regular file; -1 for anything else (a pipe, a device).
std::int64_t FileSize(std::FILE* file);

/// Opens a file by its 8-bit name, as std::fopen does; null with errno set on failure.
std::FILE* OpenFile(const std::string& fileName, const char* mode);

/// Creates a new, empty file under a unique name that starts with `prefix` in `directory`
/// and opens it for writing; null with errno set on failure. `name` receives its name.
std::FILE* CreateUniqueFile(const std::string& directory, const std::string& prefix, std::string& name);

/// False, with errno set, when an existing file may not be written by this process; a
/// replace must not get round that.
bool MayWriteExisting(const std::string& fileName);

/// Gives an open file the permission bits (and, where allowed, the owner) of the file
/// `like`, or those of a newly created file when `like` does not exist.
void CopyFileMode(std::FILE* file, const std::string& like);

/// Renames `from` to `to`, replacing `to` in one step; false with errno set on failure.
/// (Not "ReplaceFile": windows.h takes that name for a macro.)
bool RenameOver(const std::string& from, const std::string& to);

/// Writes all bytes to an unbuffered file; false with errno set on failure.
bool WriteFileBytes(std::FILE* file, const char* data, std::size_t size);

/// Removes a file; false with errno set on failure.
bool RemoveFile(const std::string& name);

/// Writes bytes to standard output; false on any failure (closed, full, broken pipe).
bool WriteStdout(const char* data, std::size_t size);

/// Makes a write to a pipe whose reader has gone fail like any other write,
/// instead of ending the process. A program calls it once at start.
void ReportBrokenPipeAsWriteError();

/// True when standard output is an interactive terminal.
bool StdoutIsTerminal();

/// The text attribute word of the console that standard output writes to, or nothing
/// when it writes to no console. A terminal without a console API reports gray on black.
std::optional<std::uint16_t> ConsoleTextAttributes();

/// True where the console takes its colours from escape sequences in the output itself.
bool ConsoleColorsInBand();

/// Sets the console's text attributes beside the output; false where that cannot be done.
bool SetConsoleTextAttributes(std::uint16_t attributes);

/// The console's output code page; 0 where the platform has none.
std::uint32_t ConsoleOutputCodePage();

/// Sets the console's output code page; false when that fails.
bool SetConsoleOutputCodePage(std::uint32_t codePage);

}  // namespace ryl::platform
