// Platform layer, the output file on Linux: one descriptor of the output's folder, and
// every later step relative to it (openat, linkat, renameat, unlinkat).
#include "platform/OutputFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <cerrno>
#include <optional>
#include <random>

#include "platform/Cleanup.h"
#include "platform/LinuxFiles.h"

namespace ryl::platform {

namespace {

// Enough to look inside a folder, even one that may not be listed.
constexpr int kLookupFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// Enough to hold a file and read what it grants, without the right to read it.
constexpr int kHoldFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// A path cut at its last slash: the folder to open, and the name in it.
struct SplitName {
  std::string dir, base;
};

SplitName Split(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {".", name};
  return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

bool OnProcFs(int dirFd) {
  struct statfs fs {};
  return ::fstatfs(dirFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A /proc folder of open files that is this process's own (or one of its threads'):
// then the descriptor named in it is ours, and written through a copy of itself.
bool IsOwnFdFolder(int dirFd) {
  const std::string dir = PathOfDescriptor(dirFd);
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
  if (dir.compare(0, own.size(), own) != 0) return false;
  const std::string_view rest = std::string_view(dir).substr(own.size());
  if (rest == "fd") return true;
  return rest.size() > 8 && rest.substr(0, 5) == "task/" && rest.substr(rest.size() - 3) == "/fd" &&
         AllDigits(rest.substr(5, rest.size() - 8));
}

// How another process opened its descriptor `name` of the fd folder `dirFd`, from the
// fdinfo folder beside it: its flags and its offset; nothing when that cannot be read.
std::optional<DescriptorInfo> ReadDescriptorInfo(int dirFd, const std::string& name) {
  Descriptor info(::openat(dirFd, ("../fdinfo/" + name).c_str(), O_RDONLY | O_CLOEXEC));
  if (!info.Valid()) return std::nullopt;
  char text[512];
  const ssize_t n = ::read(info.Get(), text, sizeof text);
  if (n <= 0) return std::nullopt;
  return ParseDescriptorInfo(std::string_view(text, static_cast<std::size_t>(n)));
}

const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

struct OutputFile::Impl {
  Descriptor dir;                               // the folder the output goes in
  std::string base;                             // the output's name in it
  Descriptor file;                              // what the bytes are written to
  Descriptor old;                               // the file that is replaced, held until it has been
  bool replacing = false;                       // file is a new file that takes base's place at Commit
  std::string tempName;                         // the new file's name in dir, once it has one
  std::optional<PendingTemporaryFile> pending;  // removes tempName should a signal come
  std::mt19937 random{std::random_device{}()};  // for the unique part of tempName

  SysError Find(const std::string& name);
  int OpenProcDescriptor();
  int OpenInto(const struct stat& checked);
  int HoldOld(const struct stat& checked);
  int CreateReplacement(const struct stat* like);
  int Settle();
  template <typename Make>
  int MakeTemporaryName(Make&& make);
  std::string TemporaryName();
  void RemoveTemporary();
};

OutputFile::OutputFile() : impl_(std::make_unique<Impl>()) {}

OutputFile::~OutputFile() { Discard(); }

SysError OutputFile::Open(const std::string& name) {
  Discard();
  impl_ = std::make_unique<Impl>();
  return impl_->Find(name);
}

// The folder is opened once; a link is read and followed from the folder it stands in,
// so that a name re-pointed meanwhile changes nothing for this save.
SysError OutputFile::Impl::Find(const std::string& name) {
  SplitName where = Split(name);
  dir.Reset(::open(where.dir.c_str(), kLookupFlags));
  if (!dir.Valid()) return SysError(errno);
  base = where.base;
  for (int hops = 0; hops <= 40; ++hops) {
    if (base.empty()) return SysError(EISDIR);
    struct stat st {};
    if (::fstatat(dir.Get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return SysError(errno == ENOENT ? CreateReplacement(nullptr) : errno);
    if (S_ISDIR(st.st_mode)) return SysError(EISDIR);
    if (S_ISREG(st.st_mode)) {
      const int error = HoldOld(st);
      if (error == EAGAIN) continue;  // something else stands there now: look again
      if (error != 0) return SysError(error);
      return SysError(CreateReplacement(&st));
    }
    if (!S_ISLNK(st.st_mode)) {
      const int error = OpenInto(st);
      if (error != EAGAIN) return SysError(error);
      continue;  // something else stands there now: look again
    }
    // /proc's links name open files: /dev/stdout and /dev/fd/N lead here. Such an output
    // is written into, whatever the file is, and never replaced.
    if (OnProcFs(dir.Get())) return SysError(OpenProcDescriptor());
    struct stat folder {};
    if (::fstat(dir.Get(), &folder) != 0) return SysError(errno);
    if (!MayFollowLink(folder, st, ::geteuid())) return SysError::UnsafeLink();
    std::string target;
    if (const SysError failed = ReadLinkAt(dir.Get(), base.c_str(), target)) return failed;
    where = Split(target);
    if (target.find('/') != std::string::npos) {
      Descriptor next(::openat(dir.Get(), where.dir.c_str(), kLookupFlags));
      if (!next.Valid()) return SysError(errno);
      dir = std::move(next);
    }
    base = where.base;
  }
  return SysError(ELOOP);
}

// A device, a pipe or a socket: the object that was checked is opened, never a link
// that took its place meanwhile (O_NOFOLLOW) nor anything else (the same inode).
// EAGAIN when what stands there changed.
int OutputFile::Impl::OpenInto(const struct stat& checked) {
  file.Reset(::openat(dir.Get(), base.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!file.Valid()) return errno == ELOOP ? EAGAIN : errno;
  struct stat opened {};
  if (::fstat(file.Get(), &opened) != 0) return errno;
  if (opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino ||
      (opened.st_mode & S_IFMT) != (checked.st_mode & S_IFMT)) {
    file.Reset();
    return EAGAIN;
  }
  return 0;
}

// The file to be replaced is opened as what was checked, and held: its permissions are
// checked on it, what it grants is read from it, and its blocks are freed only when it
// is let go after the rename, not inside it. EAGAIN when what stands there changed.
int OutputFile::Impl::HoldOld(const struct stat& checked) {
  old.Reset(::openat(dir.Get(), base.c_str(), kHoldFlags));
  if (!old.Valid()) return errno == ENOENT || errno == ELOOP ? EAGAIN : errno;
  struct stat held {};
  if (::fstat(old.Get(), &held) != 0) return errno;
  if (held.st_dev != checked.st_dev || held.st_ino != checked.st_ino || !S_ISREG(held.st_mode)) {
    old.Reset();
    return EAGAIN;
  }
  // A file we could not overwrite stays protected: renaming over it would not ask.
  if (::faccessat(AT_FDCWD, ProcPathOf(old.Get()).c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// A name of an open file. This process's own descriptor is written through a copy, so
// the bytes go after what it holds; another process's is opened as it was opened, with
// O_APPEND where it has it and otherwise at its offset, never truncated.
int OutputFile::Impl::OpenProcDescriptor() {
  if (AllDigits(base) && IsOwnFdFolder(dir.Get())) {
    file.Reset(::fcntl(std::stoi(base), F_DUPFD_CLOEXEC, 0));
    return file.Valid() ? 0 : errno;
  }
  const std::optional<DescriptorInfo> info = AllDigits(base) ? ReadDescriptorInfo(dir.Get(), base) : std::nullopt;
  // Unknown flags: appending is what cannot lose what the file holds.
  const bool append = !info || (info->flags & O_APPEND);
  file.Reset(::openat(dir.Get(), base.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0)));
  if (!file.Valid()) return errno;
  struct stat st {};
  if (!append && ::fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::lseek(file.Get(), static_cast<off_t>(info->pos), SEEK_SET) < 0)
    return errno;
  return 0;
}

// The replacement is made without a name where the system can (O_TMPFILE), so that
// nothing is left should the process end in any way while it is written; it is named
// only at Commit. Elsewhere it is made under a unique name that a signal removes.
int OutputFile::Impl::CreateReplacement(const struct stat* like) {
  replacing = true;
  // A new output gets the mode any new file gets, by the kernel's own umask and default
  // ACL; one that replaces a file starts private and takes that file's mode.
  const mode_t mode = like ? 0600 : 0666;
  file.Reset(::openat(dir.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  const bool unsupported = !file.Valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
  if (!file.Valid() && !unsupported) return errno;
  if (!file.Valid()) {
    const int error = MakeTemporaryName([&](const char* candidate) {
      file.Reset(::openat(dir.Get(), candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
      return file.Valid();
    });
    if (error != 0) return error;
  }
  if (like) {
    // Only root may give the file to another owner; anyone may give it a group they
    // belong to. Whatever fails leaves the file ours, as a rewrite by us would.
    if (like->st_uid != ::geteuid() || like->st_gid != ::getegid()) {
      if (::fchown(file.Get(), like->st_uid, like->st_gid) != 0) (void)!::fchown(file.Get(), -1, like->st_gid);
    }
    struct stat made {};
    const bool groupKept = ::fstat(file.Get(), &made) == 0 && made.st_gid == like->st_gid;
    GrantAsBefore(old.Get(), file.Get(), like->st_mode & 07777, groupKept);
  }
  return 0;
}

// ".NAME.tmp-" and six random letters, the name shortened where the whole would be
// longer than the folder takes.
std::string OutputFile::Impl::TemporaryName() {
  constexpr std::size_t kAdded = 1 + 5 + 6;
  const long max = ::fpathconf(dir.Get(), _PC_NAME_MAX);
  const std::size_t limit = max > 0 ? static_cast<std::size_t>(max) : 255;
  std::string name = "." + base.substr(0, limit > kAdded ? limit - kAdded : 0) + ".tmp-";
  for (int k = 0; k < 6; ++k) name += kNameChars[random() % (sizeof kNameChars - 1)];
  return name;
}

// Makes the new file's name in the folder with `make` (which creates the file, or links
// one made without a name), with signals held, so that the name is noted for removal
// the moment it exists; 0, or the system's reason.
template <typename Make>
int OutputFile::Impl::MakeTemporaryName(Make&& make) {
  CleanupSignalsHeld held;
  for (int attempt = 0;; ++attempt) {
    const std::string candidate = TemporaryName();
    if (make(candidate.c_str())) {
      tempName = candidate;
      pending.emplace(dir.Get(), tempName);
      return 0;
    }
    if (errno != EEXIST || attempt == 100) return errno;
  }
}

SysError OutputFile::Write(const char* data, std::size_t size) {
  const int fd = impl_->file.Get();
  if (fd < 0) return SysError(EBADF);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return SysError();
}

// What can fail or take long is done before the new file has a name: closing a copy of
// the descriptor flushes the file as closing it would (NFS and FUSE report a failed
// write there) while it stays open to be linked; and where it replaces a file, its
// blocks are allocated now, which ext4 and btrfs would otherwise do inside the rename.
int OutputFile::Impl::Settle() {
  Descriptor copy(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.Valid() || ::close(copy.Release()) != 0) return errno;
  if (old.Valid()) ::sync_file_range(file.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  return 0;
}

SysError OutputFile::Commit() {
  Impl& out = *impl_;
  if (!out.file.Valid()) return SysError(EBADF);
  int error = 0;
  if (!out.replacing) {
    // Closing can be the first moment a full disk or a lost server shows.
    if (::close(out.file.Release()) != 0) error = errno;
  } else if ((error = out.Settle()) == 0) {
    // From the link to the rename, the new file has a name beside the output: a signal
    // that comes meanwhile waits until it is the output's, and only SIGKILL or a power
    // loss can leave it under that name, whole.
    CleanupSignalsHeld held;
    if (out.tempName.empty()) {
      // Made without a name: linked into the folder under one now, to be renamed in place.
      const std::string self = ProcPathOf(out.file.Get());
      error = out.MakeTemporaryName([&](const char* candidate) {
        int rc = ::linkat(AT_FDCWD, self.c_str(), out.dir.Get(), candidate, AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) rc = ::linkat(out.file.Get(), "", out.dir.Get(), candidate, AT_EMPTY_PATH);
        return rc == 0;
      });
    }
    if (error == 0 && ::renameat(out.dir.Get(), out.tempName.c_str(), out.dir.Get(), out.base.c_str()) == 0) {
      // A rename of one link onto another of the same file does nothing: so it is where
      // a forked copy of this writer committed the file first. The new link goes.
      struct stat linked {
      }, mine{};
      if (::fstatat(out.dir.Get(), out.tempName.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
          ::fstat(out.file.Get(), &mine) == 0 && linked.st_dev == mine.st_dev && linked.st_ino == mine.st_ino)
        ::unlinkat(out.dir.Get(), out.tempName.c_str(), 0);
      out.tempName.clear();
      out.pending.reset();
    } else if (error == 0) {
      error = errno;
    }
  }
  if (error != 0) {
    Discard();
    return SysError(error);
  }
  // The file was flushed before; what a last close could say now comes too late to
  // undo the rename, as it would for any later write-back of the system's.
  out.file.Reset();
  out.old.Reset();
  out.replacing = false;
  return SysError();
}

bool OutputFile::Replaces() const { return impl_->replacing; }

bool OutputFile::WritesInto(const FileStamp& opened) const {
  struct stat st {};
  return !impl_->replacing && impl_->file.Valid() && ::fstat(impl_->file.Get(), &st) == 0 &&
         static_cast<std::uint64_t>(st.st_dev) == opened.device && static_cast<std::uint64_t>(st.st_ino) == opened.file;
}

void OutputFile::Impl::RemoveTemporary() {
  if (pending) pending->Remove();
  tempName.clear();
  pending.reset();
}

// A replacement is removed by the process that made it only: a child forked meanwhile
// shares this object but not the save.
void OutputFile::Discard() {
  Impl& out = *impl_;
  out.file.Reset();
  if (!out.tempName.empty()) out.RemoveTemporary();
  out.old.Reset();
  out.replacing = false;
}

}  // namespace ryl::platform
