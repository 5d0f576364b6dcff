// File-name helpers: full-path expansion, existence tests, directory creation, and
// files that are replaced whole or not at all.
#include "ryl/FileUtils.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "FileWrite.h"
#include "platform/OutputFile.h"
#include "platform/Paths.h"
#include "ryl/Errors.h"

namespace fs = std::filesystem;

namespace ryl {

namespace {

// Splits and tests file names, creates directories, and writes files that take effect only on
// commit. Most of the system work is left to the platform layer, whose error numbers become return
// values, output parameters or EInOutError. TForcedDirectories keeps a record of each creation
// until Keep is called or it is destroyed. TAtomicFileWriter opens its file in the constructor,
// takes any number of writes, and needs a final Commit.
fs::path ToPath(const std::string& name) { return platform::PathFromNative(name); }

std::size_t LastDelimiter(std::string_view fileName) { return fileName.find_last_of(platform::PathDelimiters()); }

}  // namespace

std::string ExpandFileName(const std::string& fileName) { return platform::FullPathName(fileName); }

// A device is there, though not a file: the read that follows says so.
bool FileExists(const std::string& fileName) {
  if (platform::IsDeviceName(fileName)) return true;
  std::error_code ec;
  fs::file_status status = fs::status(ToPath(fileName), ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

// "dir/", "dir/." and "dir/.." name folders: refused before any folder is made for them.
int FileNameError(const std::string& fileName) {
  if (const std::string name = ExtractFileName(fileName); name.empty() || name == "." || name == "..") return EISDIR;
  return platform::FileNameError(fileName).Number();
}

bool DirectoryExists(const std::string& dirName) { return platform::IsDirectory(dirName); }

bool ForceDirectories(const std::string& dirName, int* errorNumber) {
  if (dirName.empty()) return false;
  const int error = platform::CreateDirectories(dirName).Number();
  if (error != 0 && errorNumber) *errorNumber = error;
  return error == 0;
}

// "a/b.txt" gives "a", while "b.txt" gives an empty string.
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

// A folder is no file to create, whatever the system's words for it ("Is a directory"
// is the C library's English, not Windows').
std::string CannotCreateFileMessage(const std::string& fileName, int errorNumber) {
  if (errorNumber == EISDIR)
    return FileErrorMessage("Cannot create file", fileName, 0) + ": the name is a folder's, not a file's";
  return FileErrorMessage("Cannot create file", fileName, errorNumber);
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& fileName)
    : fileName_(fileName), file_(std::make_unique<platform::OutputFile>()) {
  if (const platform::SysError error = file_->Open(fileName)) throw EInOutError(CannotCreateMessage(fileName_, error));
}

TAtomicFileWriter::~TAtomicFileWriter() = default;

void TAtomicFileWriter::Write(const char* data, std::size_t size) {
  if (size == 0) return;
  // After a failure the file is closed, and later writes and the commit fail too.
  if (const platform::SysError error = file_->Write(data, size)) {
    file_->Discard();
    throw EInOutError(FileErrorMessage("Cannot write file", fileName_, error.Number()));
  }
}

bool TAtomicFileWriter::Replaces() const { return file_->Replaces(); }

void TAtomicFileWriter::Commit() {
  // A failed commit has discarded the file already.
  if (const platform::SysError error = file_->Commit())
    throw EInOutError(FileErrorMessage("Cannot write file", fileName_, error.Number()));
}

}  // namespace ryl
