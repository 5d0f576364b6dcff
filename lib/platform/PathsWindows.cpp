// Platform layer, paths on Windows: drives, UNC shares, \\?\ and device names.
#include "platform/Paths.h"

#include <cerrno>

#include "platform/WindowsText.h"

namespace ryl::platform {

// Both slashes separate folders, and the colon ends a drive.
std::string_view PathDelimiters() { return "\\/:"; }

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

std::string PathToNative(const std::filesystem::path& path) { return ToAnsi(path.native()); }

}  // namespace ryl::platform
