// Platform layer, POSIX: what a link or a descriptor names.
#include "platform/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ryl::platform {

std::string ReadLinkAt(int dirFd, const char* name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dirFd, name, target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::string PathOfDescriptor(int fd) {
#if defined(__linux__)
  return ReadLinkAt(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str());
#else
  (void)fd;
  return {};
#endif
}

bool MayFollowLink(const struct stat& folder, const struct stat& link, unsigned follower) {
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == follower || link.st_uid == folder.st_uid;
}

}  // namespace ryl::platform
