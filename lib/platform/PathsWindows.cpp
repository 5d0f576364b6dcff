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

// "\\server\share" or "\\?\UNC\server\share": the root of a network share.
bool IsShareRoot(const std::wstring& name) {
  std::wstring rest;
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
    rest = name.substr(8);
  else if (name.rfind(L"\\\\", 0) == 0 && name.size() > 2 && name[2] != L'?' && name[2] != L'.')
    rest = name.substr(2);
  else
    return false;
  const std::size_t slash = rest.find_first_of(L"\\/");
  return slash != std::wstring::npos && slash > 0 && slash + 1 < rest.size() &&
         rest.find_first_of(L"\\/", slash + 1) == std::wstring::npos;
}

bool IsWideDirectory(const std::wstring& name) {
  if (IsNamespaceRoot(name)) return true;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int FileNameError(const std::string& name) {
  // "C:\...", or "\\?\C:\..." and "\\.\C:\...": the drive's colon, and no other.
  const std::size_t drive = name.rfind("\\\\?\\", 0) == 0 || name.rfind("\\\\.\\", 0) == 0 ? 5 : 1;
  for (std::size_t at = name.find(':'); at != std::string::npos; at = name.find(':', at + 1))
    if (at != drive) return kSystemErrorBase + ERROR_INVALID_NAME;
  return 0;
}

bool IsDirectory(const std::string& name) { return IsWideDirectory(FromAnsi(name)); }

// Made here rather than by std::filesystem, which does not know UNC shares, "\\?\"
// names and device names alike.
int CreateDirectories(const std::string& name) {
  std::wstring path = FromAnsi(name);
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (path.empty()) return ENOENT;
  if (IsWideDirectory(path)) return 0;
  if (IsShareRoot(path)) {
    // A share cannot be made, only reached: say why it cannot be, in the system's words
    // where it has them, or as what a missing share root is.
    const DWORD error = GetLastError();
    return kSystemErrorBase + static_cast<int>(error == ERROR_BAD_NET_NAME ? error : ERROR_BAD_NETPATH);
  }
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
