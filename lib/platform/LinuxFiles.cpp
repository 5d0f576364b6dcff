// Platform layer, Linux: what a link or a descriptor names, and what a file grants.
#include "platform/LinuxFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace ryl::platform {

std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

namespace {

// The number on the line that begins with `key`, in `base`: all of the rest of the line
// but its blanks, and in range.
template <typename Number>
std::optional<Number> FieldOf(std::string_view text, std::string_view key, int base) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    Number value{};
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), value, base);
    if (error != std::errc() || stop != line.data() + line.size() || line.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DescriptorInfo> ParseDescriptorInfo(std::string_view text) {
  const std::optional<long long> pos = FieldOf<long long>(text, "pos:", 10);
  const std::optional<unsigned> flags = FieldOf<unsigned>(text, "flags:", 8);
  if (!pos || !flags || *pos < 0 || *flags > static_cast<unsigned>(std::numeric_limits<int>::max()))
    return std::nullopt;
  return DescriptorInfo{*pos, static_cast<int>(*flags)};
}

SysError ReadLinkAt(int dirFd, const char* name, std::string& target) {
  target.assign(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dirFd, name, target.data(), target.size());
    if (n < 0) return SysError(errno);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return SysError();
    }
    target.resize(target.size() * 2);
  }
}

std::string PathOfDescriptor(int fd) {
  std::string path;
  return ReadLinkAt(AT_FDCWD, ProcPathOf(fd).c_str(), path) ? std::string() : path;
}

bool MayFollowLink(const struct stat& folder, const struct stat& link, unsigned follower) {
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == follower || link.st_uid == folder.st_uid;
}

namespace {

// The kernel's form of an access ACL (linux/posix_acl_xattr.h, not a user-space header
// everywhere): a 4-byte version, then entries of a 2-byte tag, 2-byte permissions and
// a 4-byte id, all little-endian.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeader = 4, kAclEntry = 8;
enum : std::uint16_t { kUserObj = 0x01, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20 };

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t k = size; k-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

}  // namespace

mode_t NarrowedMode(std::string_view acl, mode_t mode) {
  const mode_t special = mode & 07000;
  if (acl.size() < kAclHeader || (acl.size() - kAclHeader) % kAclEntry != 0 || LittleEndian(acl, 0, 4) != kAclVersion)
    return special | (mode & 0700);
  std::optional<mode_t> user, group, other;
  mode_t mask = 7;
  for (std::size_t at = kAclHeader; at < acl.size(); at += kAclEntry) {
    const mode_t perm = LittleEndian(acl, at + 2, 2) & 7;
    switch (LittleEndian(acl, at, 2)) {
      case kUserObj:
        user = perm;
        break;
      case kGroupObj:
        group = perm;
        break;
      case kOther:
        other = perm;
        break;
      case kMask:
        mask = perm;
        break;
      default:
        break;  // a named user or group: no bit of the mode can grant it
    }
  }
  if (!user || !group || !other) return special | (mode & 0700);
  return special | *user << 6 | (*group & mask) << 3 | *other;
}

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// A call that fills a buffer of the size it is given, or says how large one must be.
template <typename Call>
std::optional<std::string> WholeValue(Call&& call) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = call(value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;  // it grew meanwhile: ask again
  }
}

}  // namespace

void GrantAsBefore(int from, int to, mode_t mode, bool groupKept) {
  const std::string old = ProcPathOf(from);
  ::fremovexattr(to, kAccessAcl);
  if (!groupKept) {
    // The old ACL's owning-group entry would grant the new group the old one's rights.
    ::fchmod(to, WithoutTheGroup(mode));
  } else {
    const std::optional<std::string> acl =
        WholeValue([&](char* buffer, std::size_t size) { return ::getxattr(old.c_str(), kAccessAcl, buffer, size); });
    ::fchmod(to, mode);
    if (acl && ::fsetxattr(to, kAccessAcl, acl->data(), acl->size(), 0) != 0) ::fchmod(to, NarrowedMode(*acl, mode));
  }
  const std::optional<std::string> names =
      WholeValue([&](char* buffer, std::size_t size) { return ::listxattr(old.c_str(), buffer, size); });
  if (!names) return;
  for (std::size_t at = 0; at < names->size();) {
    const std::string name = names->c_str() + at;
    at += name.size() + 1;
    if (name.compare(0, 5, "user.") != 0) continue;
    const std::optional<std::string> value =
        WholeValue([&](char* buffer, std::size_t size) { return ::getxattr(old.c_str(), name.c_str(), buffer, size); });
    if (value) ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0);
  }
}

}  // namespace ryl::platform
