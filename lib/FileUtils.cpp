// File-name helpers: full-path expansion, existence tests, directory creation, and
// files that are replaced whole or not at all.
#include "ryl/FileUtils.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ryl/Errors.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace ryl {

namespace {

fs::path ToPath(const std::string& name) { return platform::PathFromNative(name); }

std::size_t LastDelimiter(std::string_view fileName) {
  return fileName.find_last_of(platform::PathDelimiters());
}

// The temporary file's name prefix: ".NAME.tmp-", the name shortened where the whole
// would be longer than the folder takes.
std::string TemporaryPrefix(const std::string& dir, const std::string& target) {
  constexpr std::size_t kAdded = 1 + 5 + 6;  // ".", ".tmp-" and the unique part
  std::string name = ExtractFileName(target);
  const std::size_t max = platform::MaxFileNameLength(dir);
  if (name.size() + kAdded > max) name.resize(max > kAdded ? max - kAdded : 0);
  return "." + name + ".tmp-";
}

}  // namespace

std::string ExpandFileName(const std::string& fileName) { return platform::FullPathName(fileName); }

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  fs::file_status status = fs::status(ToPath(fileName), ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool DirectoryExists(const std::string& dirName) { return platform::IsDirectory(dirName); }

bool ForceDirectories(const std::string& dirName, int* errorNumber) {
  if (dirName.empty()) return false;
  const int error = platform::CreateDirectories(dirName);
  if (error != 0 && errorNumber) *errorNumber = error;
  return error == 0;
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
  const auto fail = [this](int error) {
    if (error == platform::kUnsafeLinkError)
      throw EInOutError(FileErrorMessage("Cannot create file", fileName_, 0) +
                        ": Not following a symbolic link that another user made in a shared folder");
    throw EInOutError(FileErrorMessage("Cannot create file", fileName_, error));
  };
  platform::OutputPlace place;
  if (const int error = platform::FindOutputPlace(fileName, place); error != 0) fail(error);
  switch (place.kind) {
    case platform::OutputPlace::kDuplicate:
      // -o /dev/stdout: the bytes go into the stream itself, after what it holds.
      file_ = platform::OpenDescriptor(place.fd);
      break;
    case platform::OutputPlace::kWriteInto:
      // A device or a pipe cannot be replaced, only written to.
      file_ = platform::OpenFile(place.path, "wb");
      break;
    case platform::OutputPlace::kReplace: {
      target_ = place.path;
      // A file we could not overwrite stays protected: renaming over it would not ask.
      if (!platform::MayWriteExisting(target_)) fail(errno);
      const std::string dir = ExtractFileDir(target_);
      file_ = platform::CreateTemporaryFile(dir, TemporaryPrefix(dir, target_), target_, tempName_);
      break;
    }
  }
  if (!file_) fail(errno);
  std::setvbuf(file_, nullptr, _IONBF, 0);  // callers hand over whole blocks
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (!committed_) Discard();
}

void TAtomicFileWriter::Discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!tempName_.empty()) platform::DiscardTemporaryFile(tempName_);
  tempName_.clear();
}

void TAtomicFileWriter::Write(const char* data, std::size_t size) {
  if (size == 0) return;
  if (!file_ || !platform::WriteFileBytes(file_, data, size)) {
    const int error = file_ ? errno : EBADF;
    Discard();
    throw EInOutError(FileErrorMessage("Cannot write file", fileName_, error));
  }
}

void TAtomicFileWriter::Commit() {
  std::FILE* file = file_;
  file_ = nullptr;
  // Closing can be the first moment a full disk shows.
  if (!file || std::fclose(file) != 0 ||
      (!tempName_.empty() && !platform::CommitTemporaryFile(tempName_, target_))) {
    const int error = file ? errno : EBADF;
    Discard();
    throw EInOutError(FileErrorMessage("Cannot write file", fileName_, error));
  }
  committed_ = true;
}

}  // namespace ryl
