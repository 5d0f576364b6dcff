// File-name helpers: full-path expansion, existence tests, directory creation.
#include "FileUtils.h"

#include <filesystem>
#include <system_error>

#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace ryl {

namespace {

fs::path ToPath(const std::string& name) { return platform::PathFromNative(name); }

std::size_t LastDelimiter(std::string_view fileName) {
  return fileName.find_last_of(platform::PathDelimiters());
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

}  // namespace ryl
