// Platform layer, the output file on Windows: a new file beside the target that
// ReplaceFileW or MoveFileExW puts in its place.
#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <filesystem>

#include "platform/Paths.h"
#include "platform/WindowsText.h"

namespace ryl::platform {

struct OutputFile::Impl {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring target;     // where a replacement goes, links followed
  std::wstring temporary;  // the replacement, while there is one

  int Find(const std::string& name);
  int CreateReplacement();
  bool PutInPlace();
  void Close() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
};

namespace {

// A replace that another writer or reader of the same file holds up for a moment:
// another vorlex in a parallel build, a virus scanner, an indexer.
bool IsTransient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

std::wstring ParentOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return L".";
  return path.substr(0, cut);
}

}  // namespace

OutputFile::OutputFile() : impl_(std::make_unique<Impl>()) {}

OutputFile::~OutputFile() { Discard(); }

int OutputFile::Open(const std::string& name) {
  Discard();
  impl_ = std::make_unique<Impl>();
  return impl_->Find(name);
}

int OutputFile::Impl::Find(const std::string& name) {
  // "\\.\NUL", "\\.\CON": what GetFullPathNameW makes of a device name.
  if (name.rfind("\\\\.\\", 0) == 0) {
    file = CreateFileW(FromAnsi(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? ErrnoFromLastError(GetLastError()) : 0;
  }
  std::filesystem::path path = PathFromNative(name);
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, ec); ++hops) {
    std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  target = path.native();
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
  // A file we could not overwrite stays protected: the replace would not ask.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return EACCES;
  return CreateReplacement();
}

// A new file takes the folder's inherited access rights; the replace carries those of a
// file it replaces over to its successor.
int OutputFile::Impl::CreateReplacement() {
  std::random_device random;
  const std::wstring stem = ParentOf(target) + L"\\." + target.substr(target.find_last_of(L"\\/") + 1) + L".tmp-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[16];
    std::swprintf(suffix, 16, L"%06x", static_cast<unsigned>(random()) & 0xFFFFFFu);
    const std::wstring candidate = stem + suffix;
    file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      temporary = candidate;
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return ErrnoFromLastError(error);
  }
  return EEXIST;
}

bool OutputFile::Write(const char* data, std::size_t size) {
  if (impl_->file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return WriteAll(impl_->file, data, size);
}

bool OutputFile::Impl::PutInPlace() {
  // The replaced file is moved to a backup name of our own, so that nothing the replace
  // sets aside is left behind (given none, Wine's ReplaceFileW leaves rf*.tmp files).
  const std::wstring backup = temporary + L".old";
  const DWORD oldAttributes = GetFileAttributesW(target.c_str());
  DWORD error = ERROR_SUCCESS;
  // ReplaceFileW keeps the replaced file's access rights. It and the move are retried for
  // a bounded time while another writer or a reader holds the file (a parallel build, a
  // virus scanner), then the move has the last word.
  for (int attempt = 0; attempt < 200; ++attempt) {
    error = ERROR_SUCCESS;
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
        ReplaceFileW(target.c_str(), temporary.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr))
      break;
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
    error = GetLastError();
    if (!IsTransient(error)) break;
    Sleep(attempt < 20 ? 1 : 10);
  }
  // A replace that failed half way may have left the old file under the backup name only.
  if (GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES && !MoveFileExW(backup.c_str(), target.c_str(), 0))
    DeleteFileW(backup.c_str());
  if (error != ERROR_SUCCESS) {
    errno = ErrnoFromLastError(error);
    return false;
  }
  temporary.clear();
  // The attributes of the file replaced (hidden, archive, ...) stay, as Windows' own
  // replace keeps them and Wine's does not.
  if (oldAttributes != INVALID_FILE_ATTRIBUTES && !(oldAttributes & FILE_ATTRIBUTE_DIRECTORY))
    SetFileAttributesW(target.c_str(), oldAttributes);
  return true;
}

bool OutputFile::Commit() {
  Impl& out = *impl_;
  if (out.file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  const bool closed = CloseHandle(out.file) != 0;
  out.file = INVALID_HANDLE_VALUE;
  if (!closed) errno = ErrnoFromLastError(GetLastError());
  if (!closed || (!out.temporary.empty() && !out.PutInPlace())) {
    Discard();
    return false;
  }
  return true;
}

void OutputFile::Discard() {
  const int error = errno;
  Impl& out = *impl_;
  out.Close();
  if (!out.temporary.empty()) DeleteFileW(out.temporary.c_str());
  out.temporary.clear();
  errno = error;
}

}  // namespace ryl::platform
