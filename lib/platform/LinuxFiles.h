// Platform layer, Linux: descriptors that close themselves, and what a descriptor names.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SysError.h"

namespace ryl::platform {

/// A descriptor that is closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

/// The name under which the process reaches its own open descriptor: /proc/self/fd/N.
std::string ProcPathOf(int fd);

/// How a descriptor was opened, as /proc/PID/fdinfo/N tells: its offset and its flags.
struct DescriptorInfo {
  long long pos = 0;
  int flags = 0;
};

/// The offset ("pos:", decimal) and the flags ("flags:", octal) of an fdinfo text;
/// nothing unless it holds both, each a whole number that fits.
std::optional<DescriptorInfo> ParseDescriptorInfo(std::string_view text);

/// Reads the target of the link `name` in the folder `dirFd` into `target`.
SysError ReadLinkAt(int dirFd, const char* name, std::string& target);

/// The path of an open file or folder as the kernel resolved it, links and all; empty
/// where the system cannot tell.
std::string PathOfDescriptor(int fd);

}  // namespace ryl::platform

struct stat;

namespace ryl::platform {

/// The kernel's rule for links in a shared folder such as /tmp (fs.protected_symlinks):
/// a link in a world-writable, sticky folder may be followed only by its owner or where
/// the folder's owner made it; otherwise another user could aim it at a file of ours.
/// Kept whatever the system's setting, since the link is read by us, not followed by
/// the kernel.
bool MayFollowLink(const struct stat& folder, const struct stat& link, unsigned follower);

}  // namespace ryl::platform

namespace ryl::platform {

/// Gives the new file open as `to` what the file it replaces (open as `from`, O_PATH
/// will do) granted: the permission bits `mode`, its access ACL and its user.* extended
/// attributes, as GNU sed's in-place edit keeps them; an ACL the folder handed down to
/// the new file goes. Where the old ACL cannot be set, the mode is narrowed to what the
/// ACL granted without its named entries (NarrowedMode). Where the new file could not
/// be given the old one's group (`groupKept` false), it gets no ACL and the mode
/// WithoutTheGroup gives. Best effort: no error.
void GrantAsBefore(int from, int to, mode_t mode, bool groupKept);

/// The permission bits for a file that had `mode` but belongs to another group now: its
/// group and the others get what both the old group and the others had, so that neither
/// the new group's members nor the old group's, now others, gain; no set-group-ID bit.
constexpr mode_t WithoutTheGroup(mode_t mode) {
  const mode_t both = (mode >> 3) & mode & 07;
  return (mode & 07700 & ~mode_t{S_ISGID}) | both << 3 | both;
}

/// The permission bits that grant no more than the POSIX access ACL `acl` (in the
/// kernel's system.posix_acl_access form) does without its named users and groups: the
/// owner's entry, the owning group's entry as the mask limits it, the others' entry;
/// the bits above 0777 from `mode`. An ACL that cannot be read gives the owner's bits only.
mode_t NarrowedMode(std::string_view acl, mode_t mode);

}  // namespace ryl::platform
