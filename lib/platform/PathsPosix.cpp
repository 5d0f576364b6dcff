// Platform layer, paths on POSIX: one delimiter, and ".." as the kernel takes it.
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/PosixFiles.h"

namespace ryl::platform {

std::string_view PathDelimiters() { return "/"; }

namespace {

// Where the kernel takes `dir`: a path without links, or empty when it cannot be reached
// (it is missing, or a link on the way may not be followed).
std::string ResolvedDirectory(const std::string& dir) {
#if defined(__linux__)
  // Opened by the kernel, so that every rule for following links applies.
  Descriptor d(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return d.Valid() ? PathOfDescriptor(d.Get()) : std::string();
#else
  char* real = ::realpath(dir.c_str(), nullptr);
  std::string resolved = real ? real : "";
  std::free(real);
  return resolved;
#endif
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

// Any byte but NUL is a file name's here; the kernel says what it thinks of the rest.
int FileNameError(const std::string&) { return 0; }

bool IsDirectory(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int CreateDirectories(const std::string& name) {
  if (IsDirectory(name)) return 0;
  // Up to the last "..", everything must be there already: a folder made there would
  // only be gone back from, and the kernel would not go through a missing one.
  std::size_t from = 0;
  for (std::size_t at = name.find("/.."); at != std::string::npos; at = name.find("/..", at + 1))
    if (at + 3 == name.size() || name[at + 3] == '/') from = at + 3;
  struct stat st {};
  if (from > 0 && ::stat(name.substr(0, from).c_str(), &st) != 0) return errno;
  for (std::size_t at = from; at != std::string::npos;) {
    at = name.find('/', at + 1);
    const std::string part = name.substr(0, at);
    if (part.empty() || part.back() == '/' || IsDirectory(part)) continue;
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (!IsDirectory(part)) return ENOTDIR;
  }
  return IsDirectory(name) ? 0 : EIO;
}

// File names are bytes here, so they pass through unchanged.
std::filesystem::path PathFromNative(const std::string& name) { return std::filesystem::path(name); }
std::string PathToNative(const std::filesystem::path& path) { return path.string(); }

}  // namespace ryl::platform
