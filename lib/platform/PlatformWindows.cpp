// Platform layer for Windows: the Win32 calls behind the library's narrow API.
#include "platform/Platform.h"
#include "platform/PlatformSystem.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <random>

namespace ryl::platform {

namespace {

// Text in the process's ANSI code page. A character that the code page cannot hold
// becomes '?' rather than a look-alike: '?' is never part of a file name, so a path
// that cannot be carried fails to open instead of naming a different file.
std::string ToAnsi(const wchar_t* text, int length) {
  if (length == 0) return {};
  const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int size = WideCharToMultiByte(CP_ACP, flags, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, flags, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring FromAnsi(const std::string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), size);
  return out;
}

// The C run-time's error numbers for the system errors a file or pipe write meets.
int ErrnoFromLastError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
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
      int n = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, &wide, 1, out, sizeof out,
                                  nullptr, utf8 ? nullptr : &lossy);
      if (n == 1 && !lossy) map[b] = static_cast<unsigned char>(out[0]);
    }
  }
};

HANDLE StdoutHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// Writes everything, in pieces that a DWORD can count; errno tells why it stopped.
bool WriteAll(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) {
      errno = ErrnoFromLastError(GetLastError());
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

// "/" starts an option on Windows, as it always has there.
std::string_view SwitchChars() { return "-/"; }

std::string_view OsShortName() { return "Win"; }
std::string_view OsName() { return "Windows"; }

// The system splits its own command line for the run-time's argument list.
std::vector<std::string> SystemRuntimeArgs() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; wide && i < count; ++i) args.push_back(ToAnsi(wide[i], static_cast<int>(wcslen(wide[i]))));
  if (wide) LocalFree(wide);
  return args;
}

std::string RawCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return ToAnsi(line, static_cast<int>(wcslen(line)));
}

// The raw line is split by the parser's own rules, which keep the quotes.
std::optional<std::vector<std::string>> PreSplitCommandLine() { return std::nullopt; }

std::string ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return ToAnsi(buf.data(), static_cast<int>(n));
    buf.resize(buf.size() * 2);
  }
}

const unsigned char* UpperCaseTable() {
  static const UpperTable table;
  return table.map;
}

// Both slashes separate folders, and the colon ends a drive.
std::string_view PathDelimiters() { return "\\/:"; }

namespace {

// "\\.\" and "\\?\" are the roots of the system's name spaces: NUL and CON live in the
// first, so an output there needs no folder made.
bool IsNamespaceRoot(const std::wstring& name) {
  return name == L"\\\\." || name == L"\\\\?" || name == L"\\\\.\\" || name == L"\\\\?\\";
}

bool IsWideDirectory(const std::wstring& name) {
  if (IsNamespaceRoot(name)) return true;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool IsDirectory(const std::string& name) { return IsWideDirectory(FromAnsi(name)); }

// Made here rather than by std::filesystem, which does not know UNC shares, "\\?\"
// names and device names alike.
int CreateDirectories(const std::string& name) {
  std::wstring path = FromAnsi(name);
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (path.empty()) return ENOENT;
  if (IsWideDirectory(path)) return 0;
  const std::size_t cut = path.find_last_of(L"\\/");
  // A drive or share root that is not there cannot be made.
  if (cut == std::wstring::npos || cut == 0 || (cut == 2 && path[1] == L':') || path.back() == L':') return ENOENT;
  if (const int error = CreateDirectories(ToAnsi(path.data(), static_cast<int>(cut))); error != 0) return error;
  if (CreateDirectoryW(path.c_str(), nullptr) || IsWideDirectory(path)) return 0;
  const DWORD error = GetLastError();
  // A file where a folder must be: said as POSIX says it.
  return error == ERROR_ALREADY_EXISTS ? ENOTDIR : ErrnoFromLastError(error);
}

std::filesystem::path PathFromNative(const std::string& name) { return std::filesystem::path(FromAnsi(name)); }

std::string PathToNative(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return ToAnsi(wide.data(), static_cast<int>(wide.size()));
}

bool OpenUrl(const std::string& address) {
  // The shell reports success with a value above 32.
  HINSTANCE result = ShellExecuteA(nullptr, "open", address.c_str(), "", "", SW_SHOW);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

void AdviseLargeBuffer(void*, std::size_t) {}


FileStamp StampOf(std::FILE* file) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  FileStamp stamp;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) return stamp;
  stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  stamp.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                             info.ftLastWriteTime.dwLowDateTime);
  return stamp;
}

std::int64_t FileClockNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

std::FILE* OpenFile(const std::string& fileName, const char* mode) {
  std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(FromAnsi(fileName).c_str(), wideMode.c_str());
}

std::string FullPathName(const std::string& name) {
  const std::wstring wide = FromAnsi(name);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return name;
    if (n < full.size()) return ToAnsi(full.data(), static_cast<int>(n));
    full.resize(n);
  }
}

int FindOutputPlace(const std::string& name, OutputPlace& place) {
  place = OutputPlace{};
  // "\\.\NUL", "\\.\CON": what GetFullPathNameW makes of a device name.
  if (name.rfind("\\\\.\\", 0) == 0) {
    place.kind = OutputPlace::kWriteInto;
    place.path = name;
    return 0;
  }
  std::filesystem::path path = PathFromNative(name);
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, ec); ++hops) {
    std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  place.path = PathToNative(path);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
  return 0;
}

std::size_t MaxFileNameLength(const std::string&) { return MAX_PATH - 5; }

std::FILE* OpenDescriptor(int fd) {
  const int copy = _dup(fd);
  std::FILE* file = copy >= 0 ? _fdopen(copy, "wb") : nullptr;
  if (!file && copy >= 0) _close(copy);
  return file;
}

// A new file takes the folder's inherited access rights; the replace carries those of
// a file it replaces over to its successor.
std::FILE* CreateTemporaryFile(const std::string& directory, const std::string& prefix, const std::string&,
                               std::string& name) {
  std::random_device random;
  const std::string dir = directory.empty() ? std::string(".") : directory;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random()) & 0xFFFFFFu);
    const std::string candidate = dir + "\\" + prefix + suffix;
    HANDLE h = CreateFileW(FromAnsi(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      errno = ErrnoFromLastError(error);
      return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!file) {
      if (fd >= 0) _close(fd); else CloseHandle(h);
      DeleteFileW(FromAnsi(candidate).c_str());
      errno = EIO;
      return nullptr;
    }
    name = candidate;
    return file;
  }
  errno = EEXIST;
  return nullptr;
}

bool MayWriteExisting(const std::string& fileName) {
  const DWORD attributes = GetFileAttributesW(FromAnsi(fileName).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  errno = EACCES;
  return false;
}

namespace {

// A replace that another writer or reader of the same file holds up for a moment:
// another vorlex in a parallel build, a virus scanner, an indexer.
bool IsTransient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

}  // namespace

bool CommitTemporaryFile(const std::string& temporary, const std::string& target) {
  const std::wstring source = FromAnsi(temporary), goal = FromAnsi(target);
  // The replaced file is moved to a backup name of our own, so that nothing the replace
  // sets aside is left behind (given none, Wine's ReplaceFileW leaves rf*.tmp files).
  const std::wstring backup = source + L".old";
  const DWORD oldAttributes = GetFileAttributesW(goal.c_str());
  DWORD error = ERROR_SUCCESS;
  // ReplaceFileW keeps the replaced file's access rights. It and the move are retried for
  // a bounded time while another writer or a reader holds the file (a parallel build, a
  // virus scanner), then the move has the last word.
  for (int attempt = 0; attempt < 200; ++attempt) {
    error = ERROR_SUCCESS;
    if (GetFileAttributesW(goal.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileW(goal.c_str(), source.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
      break;
    if (MoveFileExW(source.c_str(), goal.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
    error = GetLastError();
    if (!IsTransient(error)) break;
    Sleep(attempt < 20 ? 1 : 10);
  }
  // A replace that failed half way may have left the old file under the backup name only.
  if (GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES &&
      !MoveFileExW(backup.c_str(), goal.c_str(), 0))
    DeleteFileW(backup.c_str());
  if (error != ERROR_SUCCESS) {
    errno = ErrnoFromLastError(error);
    return false;
  }
  // The attributes of the file replaced (hidden, archive, ...) stay, as Windows' own
  // replace keeps them and Wine's does not.
  if (oldAttributes != INVALID_FILE_ATTRIBUTES && !(oldAttributes & FILE_ATTRIBUTE_DIRECTORY))
    SetFileAttributesW(goal.c_str(), oldAttributes);
  return true;
}

void DiscardTemporaryFile(const std::string& temporary) {
  const int error = errno;
  DeleteFileW(FromAnsi(temporary).c_str());
  errno = error;
}

// Straight to the handle: the C run-time's own error number for a full disk is not
// always ENOSPC.
bool WriteFileBytes(std::FILE* file, const char* data, std::size_t size) {
  return WriteAll(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), data, size);
}

// Bytes go to the handle as they are: no text-mode translation turns CR LF into
// CR CR LF, and no run-time buffer sits between a write and a colour change.
bool WriteStdout(const char* data, std::size_t size) {
  HANDLE out = StdoutHandle();
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return WriteAll(out, data, size);
}

// Windows has no SIGPIPE nor SIGXFSZ: such writes already fail.
void ReportWriteFailuresAsErrors() {}

bool StdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(StdoutHandle(), &mode) != 0;
}

std::optional<std::uint16_t> ConsoleTextAttributes() {
  HANDLE out = StdoutHandle();
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return std::nullopt;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return std::nullopt;
  return static_cast<std::uint16_t>(info.wAttributes);
}

bool ConsoleColorsInBand() { return false; }

bool SetConsoleTextAttributes(std::uint16_t attributes) {
  return SetConsoleTextAttribute(StdoutHandle(), attributes) != 0;
}

std::uint32_t ConsoleOutputCodePage() { return GetConsoleOutputCP(); }

bool SetConsoleOutputCodePage(std::uint32_t codePage) { return SetConsoleOutputCP(codePage) != 0; }

}  // namespace ryl::platform
