// Platform layer, the output file on Windows: a new, delete-pending file beside the
// target, renamed over it through its own handle.
#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/WindowsHandle.h"
#include "platform/WindowsText.h"

#include <aclapi.h>

namespace ryl::platform {

struct OutputFile::Impl {
  Handle file;                 // what the bytes are written to
  std::wstring target;         // where a replacement goes, links followed
  std::wstring temporary;      // the replacement, while there is one
  bool deletePending = false;  // the system removes the replacement when it is closed
  bool markable = false;       // the file system takes that mark on it

  int Find(const std::string& name);
  int OpenInto(const std::wstring& device);
  int CreateReplacement();
  bool PutInPlace();
  bool SetDeletePending(bool pending);
};

namespace {

// A replace that another writer or reader of the same file holds up for a moment:
// another vorlex in a parallel build, a virus scanner, an indexer.
bool IsTransient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

std::wstring ParentOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return L".";
  return path.substr(0, cut);
}

}  // namespace

OutputFile::OutputFile() : impl_(std::make_unique<Impl>()) {}

OutputFile::~OutputFile() { Discard(); }

SysError OutputFile::Open(const std::string& name) {
  Discard();
  impl_ = std::make_unique<Impl>();
  return SysError(impl_->Find(name));
}

namespace {

// "\\.\NUL", "\\.\CON", "\\.\COM1": a name of the device name space with no folder in
// it is a device. "\\.\C:\dir\out.dpk" is a file on a drive, saved like any other.
bool IsDeviceName(const std::wstring& name) {
  return name.rfind(L"\\\\.\\", 0) == 0 && name.size() > 4 && name.find_first_of(L"\\/", 4) == std::wstring::npos;
}

// The path of an open file as the system resolved it, links and junctions followed.
std::wstring FinalPathOf(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n);
  }
}

}  // namespace

// What stands under the name is opened once, following links: its final path is where
// the replacement goes, so that a link (symbolic link or junction) stays a link and
// the file it leads to is replaced, never moved aside and lost.
int OutputFile::Impl::Find(const std::string& name) {
  const std::wstring wide = FromUtf8(name);
  if (IsDeviceName(wide)) return OpenInto(wide);
  target = wide;
  Handle existing(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!existing.Valid()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return ErrnoFromLastError(error);
  } else {
    const DWORD type = GetFileType(existing.Get());
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(existing.Get(), &info) != 0;
    const std::wstring final = FinalPathOf(existing.Get());
    existing.Reset();
    // A pipe or a character device cannot be replaced, only written into.
    if (type != FILE_TYPE_DISK) return OpenInto(wide);
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
    // A file we could not overwrite stays protected: the replace would not ask.
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) return EACCES;
    if (!final.empty()) target = final;
  }
  const std::wstring folder = ParentOf(target);
  if (target.size() - folder.size() - 1 > kMaxComponentLength) return ErrnoFromLastError(ERROR_FILENAME_EXCED_RANGE);
  return CreateReplacement();
}

int OutputFile::Impl::OpenInto(const std::wstring& device) {
  file.Reset(CreateFileW(device.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid() ? 0 : ErrnoFromLastError(GetLastError());
}

// A new file takes the folder's inherited access rights; the replace carries those of a
// file it replaces over to its successor. It is made delete-pending at once, so that
// the system removes it however the process ends (Ctrl+C, a closed console, taskkill,
// a crash) until Commit takes that back.
int OutputFile::Impl::CreateReplacement() {
  std::random_device random;
  const std::wstring folder = ParentOf(target), base = target.substr(folder.size() + 1);
  constexpr std::size_t kAdded = 1 + 5 + 6;  // ".", ".tmp-" and the unique part
  const std::wstring stem = folder + L"\\." + base.substr(0, kMaxComponentLength - kAdded) + L".tmp-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring candidate = stem;
    for (unsigned bits = random(), k = 0; k < 6; ++k) candidate += L"0123456789abcdef"[(bits >> (20 - 4 * k)) & 0xFu];
    file.Reset(CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Valid()) {
      temporary = candidate;
      FILE_DISPOSITION_INFO disposition{TRUE};
      markable = deletePending =
          SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return ErrnoFromLastError(error);
  }
  return EEXIST;
}

SysError OutputFile::Write(const char* data, std::size_t size) {
  if (!impl_->file.Valid()) return SysError(EBADF);
  return WriteAll(impl_->file.Get(), data, size);
}

namespace {

// Gives the open file `to` the access rights that the file `from` was given beyond what
// its folder hands down, as a replace by ReplaceFileW would keep them. Best effort: a
// file system without them, or rights we may not read, leave the folder's.
// ADVAPI32 is loaded only for a file that is replaced.
void CopyAccessRights(const std::wstring& from, HANDLE to) {
  const auto getInfo = SystemFunction<decltype(&GetNamedSecurityInfoW)>(L"advapi32.dll", "GetNamedSecurityInfoW");
  const auto getControl =
      SystemFunction<decltype(&GetSecurityDescriptorControl)>(L"advapi32.dll", "GetSecurityDescriptorControl");
  const auto setInfo = SystemFunction<decltype(&SetSecurityInfo)>(L"advapi32.dll", "SetSecurityInfo");
  if (!getInfo || !getControl || !setInfo) return;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (getInfo(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor) !=
      ERROR_SUCCESS)
    return;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (dacl && getControl(descriptor, &control, &revision)) {
    // Inherited entries are handed down anew by the folder; a protected list stays closed.
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    setInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
  }
  LocalFree(descriptor);
}

// Renames the open file to `target`, over a file standing there.
bool RenameOver(HANDLE file, const std::wstring& target) {
  const std::size_t bytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, target.data(), bytes);
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

// A rename over a file that another program holds open without delete sharing (as an
// IDE holds a .dpk) is refused; opening it for deletion tells, without trying the
// rename: the reason (a sharing or lock violation) while it is held, otherwise 0.
DWORD HeldBecause(const std::wstring& target) {
  const Handle probe(CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (probe.Valid()) return ERROR_SUCCESS;
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? error : ERROR_SUCCESS;
}

}  // namespace

// Marks the replacement for removal when it is closed, or takes the mark back; false
// with errno set when the system refuses. A file system without the mark (some network
// drives) never had it: nothing to take back.
bool OutputFile::Impl::SetDeletePending(bool pending) {
  if (!markable) return true;
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(pending ? TRUE : FALSE)};
  if (!SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition)) {
    errno = ErrnoFromLastError(GetLastError());
    return false;
  }
  deletePending = pending;
  return true;
}

// The replacement takes the target's place through its own handle, in one step: no
// name is looked up again, and nothing is set aside that an ending process could leave.
bool OutputFile::Impl::PutInPlace() {
  const DWORD oldAttributes = GetFileAttributesW(target.c_str());
  if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
    CopyAccessRights(target, file.Get());
    // The attributes of the file replaced (hidden, archive, ...) stay.
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof basic)) {
      basic.FileAttributes = oldAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
      SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof basic);
    }
  }
  // Retried for a bounded time while another writer or a reader holds the target (a
  // parallel build, a virus scanner); then its reason is the answer. The replacement
  // stays delete-pending while it waits, so that a process ended meanwhile leaves
  // nothing: the mark is taken back only for the moment of an attempt. After the first
  // few, which settle a race of writers, an attempt is made only at a target that no
  // program holds (asking earlier would hold up the writers' own renames).
  constexpr int kQuickAttempts = 20;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 200; ++attempt) {
    error = attempt < kQuickAttempts ? ERROR_SUCCESS : HeldBecause(target);
    if (error == ERROR_SUCCESS) {
      if (!SetDeletePending(false)) return false;
      if (RenameOver(file.Get(), target)) {
        temporary.clear();
        return true;
      }
      error = GetLastError();
      if (!SetDeletePending(true)) return false;
      if (!IsTransient(error)) break;
    }
    Sleep(attempt < kQuickAttempts ? 1 : 10);
  }
  // A rename refused as "access denied" may have met a holder that came meanwhile.
  if (const DWORD held = error == ERROR_ACCESS_DENIED ? HeldBecause(target) : ERROR_SUCCESS) error = held;
  errno = ErrnoFromLastError(error);
  return false;
}

SysError OutputFile::Commit() {
  Impl& out = *impl_;
  if (!out.file.Valid()) return SysError(EBADF);
  // The rename goes through the open handle, so the file cannot be closed before it;
  // flushed it is, so that a write that fails only there (a share that went away, a disk
  // that filled behind a cache) leaves the old output, not a short new one.
  bool done = true;
  if (!out.temporary.empty() && !FlushFileBuffers(out.file.Get())) {
    errno = ErrnoFromLastError(GetLastError());
    done = false;
  }
  done = done && (out.temporary.empty() || out.PutInPlace());
  // Closing can be the first moment a full disk or a lost server shows for a device.
  const bool closed = CloseHandle(out.file.Release()) != 0;
  if (done && !closed) {
    done = false;
    errno = ErrnoFromLastError(GetLastError());
  }
  if (!done) {
    const SysError error(errno);
    Discard();
    return error;
  }
  return SysError();
}

bool OutputFile::Replaces() const { return !impl_->temporary.empty(); }

// Only a file on a disk has a number; a pipe or a device is never the template's file.
bool OutputFile::WritesInto(const FileStamp& opened) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (Replaces() || !impl_->file.Valid() || GetFileType(impl_->file.Get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(impl_->file.Get(), &info))
    return false;
  return info.dwVolumeSerialNumber == opened.device &&
         ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) == opened.file;
}

void OutputFile::Discard() {
  Impl& out = *impl_;
  out.file.Reset();
  if (!out.temporary.empty() && !out.deletePending) DeleteFileW(out.temporary.c_str());
  out.deletePending = false;
  out.temporary.clear();
}

}  // namespace ryl::platform
