// Platform layer, paths on Linux: one delimiter, and ".." as the kernel takes it.
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/LinuxFiles.h"

namespace ryl::platform {

std::string_view PathDelimiters() { return "/"; }

namespace {

// Where the kernel takes `dir`: a path without links, or empty when it cannot be reached
// (it is missing, or a link on the way may not be followed).
std::string ResolvedDirectory(const std::string& dir) {
  // Opened by the kernel, so that every rule for following links applies.
  Descriptor d(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return d.Valid() ? PathOfDescriptor(d.Get()) : std::string();
}

std::string CurrentDirectory() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

}  // namespace

std::string FullPathName(const std::string& name) {
  std::string path;
  if (name.empty() || name.front() != '/') {
    path = CurrentDirectory();
    if (path.empty()) return name;
  }
  path += '/';
  path += name;
  // The parts one by one: "." goes, and ".." takes away the part before it when that is
  // a folder; after a link it goes to the parent of the link's target, as the kernel
  // does. Where there is no folder to go back from (the part is missing, a file, or a
  // link that leads nowhere), the ".." stays, so that the kernel, not a guess, says
  // what the name means.
  std::string out;
  bool kept = false;  // a ".." that stayed: the parts after it are taken as they are
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !kept) {
      struct stat st {};
      if (!out.empty()) {
        const bool found = ::lstat(out.c_str(), &st) == 0;
        std::string target = found && S_ISLNK(st.st_mode) ? ResolvedDirectory(out) : std::string();
        if (!found || (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) || (S_ISLNK(st.st_mode) && target.empty())) {
          kept = true;
          out += "/..";
          continue;
        }
        if (!target.empty()) out = target;
      }
      const std::size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos ? 0 : slash);
      continue;
    }
    out += '/';
    out += part;
  }
  if (out.empty()) return "/";
  // "dir/" names a folder, whatever is done with it.
  if (!name.empty() && name.back() == '/' && !kept) out += '/';
  return out;
}

// Any byte but NUL is a file name's here. A name longer than the kernel looks up, or a
// part longer than the file system where it would be made takes, is refused at once,
// so that no folder is made for a file that cannot be.
SysError FileNameError(const std::string& name) {
  if (name.size() >= PATH_MAX) return SysError(ENAMETOOLONG);
  // The parts from the deepest folder that is there are made on its file system.
  std::size_t existing = name.size();
  while (existing != std::string::npos && existing > 0 && !IsDirectory(name.substr(0, existing)))
    existing = name.rfind('/', existing - 1);
  const std::string folder = existing == std::string::npos ? "." : existing == 0 ? "/" : name.substr(0, existing);
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t limit = max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
  for (std::size_t start = existing == std::string::npos ? 0 : existing + 1; start < name.size();) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (end - start > limit) return SysError(ENAMETOOLONG);
    start = end + 1;
  }
  return SysError();
}

bool IsDeviceName(const std::string&) { return false; }

bool IsDirectory(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The folder that ends at `missingEnd` is missing: its parent is opened once, and it and
// every folder below it are made there.
int MakeChain(const std::string& name, std::size_t missingEnd) {
  const std::size_t slash = name.rfind('/', missingEnd - 1);
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  std::string chain = name.substr(slash == std::string::npos ? 0 : slash + 1);
  while (!chain.empty() && chain.back() == '/') chain.pop_back();
  const Descriptor base(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!base.Valid()) return errno;
  for (std::size_t start = 0; start <= chain.size();) {
    const std::size_t end = std::min(chain.find('/', start), chain.size());
    const std::string part = chain.substr(0, end);
    const std::size_t first = start;
    start = end + 1;
    if (end == first) continue;  // "a//b"
    if (::mkdirat(base.Get(), part.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) return errno;
    struct stat st {};
    if (::fstatat(base.Get(), part.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
  }
  return 0;
}

}  // namespace

SysError CreateDirectories(const std::string& name) {
  if (IsDirectory(name)) return SysError();
  // Up to the last "..", everything must be there already: a folder made there would
  // only be gone back from, and the kernel would not go through a missing one.
  std::size_t from = 0;
  for (std::size_t at = name.find("/.."); at != std::string::npos; at = name.find("/..", at + 1))
    if (at + 3 == name.size() || name[at + 3] == '/') from = at + 3;
  struct stat st {};
  if (from > 0 && ::stat(name.substr(0, from).c_str(), &st) != 0) return SysError(errno);
  for (std::size_t at = from; at != std::string::npos;) {
    at = name.find('/', at + 1);
    const std::string part = name.substr(0, at);
    if (part.empty() || part.back() == '/' || IsDirectory(part)) continue;
    return SysError(MakeChain(name, part.size()));
  }
  return SysError(IsDirectory(name) ? 0 : EIO);
}

// File names are bytes here, so they pass through unchanged.
std::filesystem::path PathFromNative(const std::string& name) { return std::filesystem::path(name); }
std::string PathToNative(const std::filesystem::path& path) { return path.string(); }

}  // namespace ryl::platform
