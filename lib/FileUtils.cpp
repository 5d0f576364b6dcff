// File-name helpers: full-path expansion, existence tests, directory creation, and
// files that are replaced whole or not at all.
#include "FileUtils.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "Errors.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace ryl {

namespace {

fs::path ToPath(const std::string& name) { return platform::PathFromNative(name); }

std::size_t LastDelimiter(std::string_view fileName) {
  return fileName.find_last_of(platform::PathDelimiters());
}

// Follows symbolic links to the file they name, so that replacing that file keeps the
// links; a name that is no link comes back as it is.
std::string FollowLinks(const std::string& fileName) {
  fs::path path = ToPath(fileName);
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(path, ec); ++hops) {
    fs::path next = fs::read_symlink(path, ec);
    if (ec) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return platform::PathToNative(path);
}

}  // namespace

std::string ExpandFileName(const std::string& fileName) {
  std::error_code ec;
  fs::path full = fs::absolute(ToPath(fileName), ec);
  if (ec) return fileName;
  return platform::PathToNative(full.lexically_normal());
}

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  fs::file_status status = fs::status(ToPath(fileName), ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool DirectoryExists(const std::string& dirName) {
  std::error_code ec;
  return fs::is_directory(ToPath(dirName), ec);
}

bool ForceDirectories(const std::string& dirName) {
  if (dirName.empty()) return false;
  std::error_code ec;
  fs::create_directories(ToPath(dirName), ec);
  return DirectoryExists(dirName);
}

std::string ExtractFileDir(std::string_view fileName) {
  std::size_t pos = LastDelimiter(fileName);
  if (pos == std::string_view::npos) return {};
  std::string_view dir = fileName.substr(0, pos);
  // A root keeps its delimiter: "/" or "C:\".
  if (dir.empty() || (dir.size() == 2 && dir[1] == ':')) dir = fileName.substr(0, pos + 1);
  return std::string(dir);
}

std::string ExtractFileName(std::string_view fileName) {
  std::size_t pos = LastDelimiter(fileName);
  return std::string(pos == std::string_view::npos ? fileName : fileName.substr(pos + 1));
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& fileName) : fileName_(fileName) {
  std::error_code ec;
  const fs::file_status status = fs::status(ToPath(fileName), ec);
  // A directory is never replaced; say so as opening it for writing would.
  if (fs::is_directory(status)) throw EInOutError(FileErrorMessage("Cannot create file", fileName_, EISDIR));
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // A device, a pipe or a socket is written to, never replaced: -o /dev/stdout
    // must reach standard output, not put a file in its place.
    file_ = platform::OpenFile(fileName_, "wb");
    if (!file_) throw EInOutError(FileErrorMessage("Cannot create file", fileName_, errno));
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return;
  }
  target_ = FollowLinks(fileName);
  // A file we could not overwrite stays protected: renaming over it would not ask.
  if (!platform::MayWriteExisting(target_))
    throw EInOutError(FileErrorMessage("Cannot create file", fileName_, errno));
  const std::string dir = ExtractFileDir(target_);
  file_ = platform::CreateUniqueFile(dir, "." + ExtractFileName(target_) + ".tmp-", tempName_);
  if (!file_) throw EInOutError(FileErrorMessage("Cannot create file", fileName_, errno));
  std::setvbuf(file_, nullptr, _IONBF, 0);  // callers hand over whole blocks
  platform::CopyFileMode(file_, target_);
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (!committed_) Discard();
}

void TAtomicFileWriter::Discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!tempName_.empty()) platform::RemoveFile(tempName_);
  tempName_.clear();
}

void TAtomicFileWriter::Write(const char* data, std::size_t size) {
  if (size == 0) return;
  if (!platform::WriteFileBytes(file_, data, size)) {
    const int error = errno;
    Discard();
    throw EInOutError(FileErrorMessage("Cannot write file", fileName_, error));
  }
}

void TAtomicFileWriter::Commit() {
  std::FILE* file = file_;
  file_ = nullptr;
  // Closing can be the first moment a full disk shows.
  if (std::fclose(file) != 0 || (!tempName_.empty() && !platform::RenameOver(tempName_, target_))) {
    const int error = errno;
    Discard();
    throw EInOutError(FileErrorMessage("Cannot write file", fileName_, error));
  }
  committed_ = true;
}

}  // namespace ryl
