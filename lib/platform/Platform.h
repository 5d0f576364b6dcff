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

/// The name made absolute against the current directory by the system's own rules: on
/// Windows those of GetFullPathNameW (drives, UNC shares, \\?\ and device names); on
/// POSIX, "x/.." goes where the kernel goes, to the parent of what x resolves to.
std::string FullPathName(const std::string& name);

/// True when a folder exists under the name.
bool IsDirectory(const std::string& name);

/// Creates the folder and every missing parent; 0 when it exists afterwards, otherwise
/// the system's reason (or EIO where none is known).
int CreateDirectories(const std::string& name);

/// Converts between the program's 8-bit file names and the file system's paths.
std::filesystem::path PathFromNative(const std::string& name);
std::string PathToNative(const std::filesystem::path& path);

/// Asks the desktop to open an address in its default program; true when that could be started.
bool OpenUrl(const std::string& address);

/// Lets the system back a large fresh buffer with huge pages, where it can: fewer page
/// faults when it is first written.
void AdviseLargeBuffer(void* data, std::size_t size);

/// What tells whether an open file changed: its size (-1 for anything but a regular
/// file: a pipe, a device) and the times of its last changes.
struct FileStamp {
  std::int64_t size = -1;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

/// The stamp of an open file, as the system has it now.
FileStamp StampOf(std::FILE* file);

/// The time now on the clock that file times are taken from, in their unit: a file
/// written from now on gets this time or a later one.
std::int64_t FileClockNow();

/// Opens a file by its 8-bit name, as std::fopen does; null with errno set on failure.
std::FILE* OpenFile(const std::string& fileName, const char* mode);

/// Where an output file goes.
struct OutputPlace {
  enum Kind {
    kReplace,    ///< a regular file, or none yet: `path`, with its links followed, is replaced
    kWriteInto,  ///< a device, a pipe or another process's stream: opened by name and written into
    kDuplicate,  ///< a name of one of this process's own open files: `fd` is written into
  };
  Kind kind = kReplace;
  std::string path;
  int fd = -1;
};

/// The error FindOutputPlace gives for a link that the system would not let a writer follow.
inline constexpr int kUnsafeLinkError = -1;

/// Finds where output named `name` goes; 0, or an error number (EISDIR for a directory,
/// or kUnsafeLinkError for a link in a shared, sticky directory that neither this user
/// nor the directory's owner made).
int FindOutputPlace(const std::string& name, OutputPlace& place);

/// The longest file name that the directory takes.
std::size_t MaxFileNameLength(const std::string& directory);

/// Creates a new, empty file under a unique name that starts with `prefix` in `directory`
/// and opens it for writing; null with errno set on failure. `name` receives its name.
/// The file gets the permission bits (and, where allowed, the owner) of the file `like`,
/// or those of any new file when `like` does not exist. Should an interrupt, termination or hang-up signal end the process before the file is
/// committed or discarded, the file is removed first.
std::FILE* CreateTemporaryFile(const std::string& directory, const std::string& prefix, const std::string& like,
                               std::string& name);

/// Puts a closed temporary file in the place of `target`, in one step; false with errno
/// set on failure, and the temporary file is still there.
bool CommitTemporaryFile(const std::string& temporary, const std::string& target);

/// Removes a temporary file that is not wanted any more.
void DiscardTemporaryFile(const std::string& temporary);

/// False, with errno set, when an existing file may not be written by this process; a
/// replace must not get round that.
bool MayWriteExisting(const std::string& fileName);

/// An open file on a duplicate of this process's descriptor `fd`, for writing; null with
/// errno set on failure.
std::FILE* OpenDescriptor(int fd);

/// Writes all bytes to an unbuffered file; false with errno set on failure.
bool WriteFileBytes(std::FILE* file, const char* data, std::size_t size);

/// Writes bytes to standard output; false on any failure (closed, full, broken pipe).
bool WriteStdout(const char* data, std::size_t size);

/// Makes a write to a pipe whose reader has gone, or past the file-size limit, fail like
/// any other write instead of ending the process. A program calls it once at start.
void ReportWriteFailuresAsErrors();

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
