// Platform layer, paths on Windows: drives, UNC shares, \\?\ and device names.
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <string_view>
#include <vector>

#include "platform/WindowsText.h"

namespace ryl::platform {

// Both slashes separate folders, and the colon ends a drive.
std::string_view PathDelimiters() { return "\\/:"; }

std::string FullPathName(const std::string& name) {
  const std::wstring wide = FromUtf8(name);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return name;
    if (n < full.size()) return ToUtf8(full.data(), static_cast<int>(n));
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

namespace {

// A character that no name of a file or folder may hold: what the system refuses as
// ERROR_INVALID_NAME. (The colon is the drive's and a stream's, checked on its own.)
bool IsReservedCharacter(wchar_t c) {
  return c < 0x20 || std::wstring_view(L"<>\"|?*").find(c) != std::wstring_view::npos;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, with or without an extension and
// trailing spaces: a name of a device in every folder, so no folder of that name can be
// made nor gone through.
bool IsDeviceStem(std::wstring_view part) {
  std::wstring stem(part.substr(0, part.find(L'.')));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
  return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) && stem[3] >= L'1' &&
         stem[3] <= L'9';
}

}  // namespace

SysError FileNameError(const std::string& name) {
  const bool space = name.rfind("\\\\?\\", 0) == 0 || name.rfind("\\\\.\\", 0) == 0;
  // "C:\...", or "\\?\C:\..." and "\\.\C:\...": the drive's colon, and no other.
  const std::size_t drive = space ? 5 : 1;
  for (std::size_t at = name.find(':'); at != std::string::npos; at = name.find(':', at + 1))
    if (at != drive) return SysError(kSystemErrorBase + ERROR_INVALID_NAME);
  // Each part after the name space's prefix, checked before any folder is made for it:
  // its characters, its length, and for a folder whether it names a device (a "\\?\"
  // name is taken as it stands, devices' names too).
  const std::wstring wide = FromUtf8(name);
  for (std::size_t start = space ? 4 : 0; start < wide.size();) {
    const std::size_t end = std::min(wide.find_first_of(L"\\/", start), wide.size());
    const std::wstring_view part = std::wstring_view(wide).substr(start, end - start);
    if (part.size() > kMaxComponentLength) return SysError(ErrnoFromLastError(ERROR_FILENAME_EXCED_RANGE));
    if (std::any_of(part.begin(), part.end(), IsReservedCharacter) ||
        (end < wide.size() && !space && IsDeviceStem(part)))
      return SysError(kSystemErrorBase + ERROR_INVALID_NAME);
    start = end + 1;
  }
  return SysError();
}

bool IsDirectory(const std::string& name) { return IsWideDirectory(FromUtf8(name)); }

// "\\.\NUL", "\\.\CON": a name of the device name space with no folder in it.
bool IsDeviceName(const std::string& name) {
  return name.starts_with("\\\\.\\") && name.size() > 4 && name.find_first_of("\\/", 4) == std::string::npos;
}

namespace {

// How much of the path names a root that cannot be made, only reached: "C:",
// "\\?\C:", "\\server\share", "\\?\UNC\server\share", "\\?\Volume{...}"; 0 for a
// path from the current drive's root ("\New") or the current folder ("New").
std::size_t RootLength(const std::wstring& path) {
  const auto separator = [&](std::size_t from) {
    const std::size_t at = path.find_first_of(L"\\/", from);
    return at == std::wstring::npos ? path.size() : at;
  };
  const bool space = path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0;
  if (space && (path.compare(4, 4, L"UNC\\") == 0 || path.compare(4, 4, L"UNC/") == 0))
    return separator(separator(8) + 1);
  if (space) return path.size() >= 6 && path[5] == L':' ? 6 : separator(4);
  if (path.rfind(L"\\\\", 0) == 0 || path.rfind(L"//", 0) == 0) return separator(separator(2) + 1);
  return path.size() >= 2 && path[1] == L':' ? 2 : 0;
}

// A share cannot be made, only reached: why it cannot be, in the system's words where
// the look that just failed has them, or as what a missing share root is.
int UnreachableShare() {
  const DWORD error = GetLastError();
  return kSystemErrorBase + static_cast<int>(error == ERROR_BAD_NET_NAME ? error : ERROR_BAD_NETPATH);
}

}  // namespace

// Made here rather than by std::filesystem, which does not know UNC shares, "\\?\"
// names and device names alike.
SysError CreateDirectories(const std::string& name) {
  std::wstring path = FromUtf8(name);
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (path.empty()) return SysError(ENOENT);
  if (IsWideDirectory(path)) return SysError();
  if (IsShareRoot(path)) return SysError(UnreachableShare());
  const std::size_t root = RootLength(path);
  // A drive or share that is not there cannot be made either: why not, in the words of
  // the look that failed.
  if (root > 0 && !IsWideDirectory(path.substr(0, root) + L"\\"))
    return SysError(IsShareRoot(path.substr(0, root)) ? UnreachableShare() : ErrnoFromLastError(GetLastError()));
  if (path.size() <= root || path.back() == L':') return SysError(ENOENT);
  // The missing folders, from the deepest up to the first that is there (or the root).
  std::vector<std::size_t> missing;
  for (std::size_t end = path.size(); end > root;) {
    if (end < path.size() && IsWideDirectory(path.substr(0, end))) break;
    missing.push_back(end);
    const std::size_t cut = path.find_last_of(L"\\/", end - 1);
    end = cut == std::wstring::npos ? 0 : cut;
  }
  for (auto end = missing.rbegin(); end != missing.rend(); ++end) {
    const std::wstring folder = path.substr(0, *end);
    if (folder.back() == L'\\' || folder.back() == L'/') continue;  // "a\\b"
    if (CreateDirectoryW(folder.c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    if (IsWideDirectory(folder)) continue;
    return SysError(ErrnoFromLastError(error));
  }
  return SysError(IsWideDirectory(path) ? 0 : EIO);
}

std::filesystem::path PathFromNative(const std::string& name) { return std::filesystem::path(FromUtf8(name)); }

std::string PathToNative(const std::filesystem::path& path) { return ToUtf8(path.native()); }

}  // namespace ryl::platform
