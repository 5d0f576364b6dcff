// Test helper: a fresh temporary directory per test, whole-file reads, writes and
// saves, listings, and what a system's files carry.
#pragma once

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ryl/Errors.h"
#include "ryl/FileUtils.h"

namespace ryl::test {

/// Whether files carry POSIX permission bits here; Windows has the read-only attribute.
#ifdef _WIN32
inline constexpr bool kPermissionBits = false;
#else
inline constexpr bool kPermissionBits = true;
#endif

/// The system's reason for a name in a folder that is not there: ENOENT's, or on Windows
/// the system's own "path not found".
inline std::string MissingFolderReason() {
#ifdef _WIN32
  return SystemErrorText(0x20000000 + 3);  // kSystemErrorBase + ERROR_PATH_NOT_FOUND
#else
  return SystemErrorText(ENOENT);
#endif
}

/// A directory that exists for the lifetime of the object.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ =
        std::filesystem::temp_directory_path() / ("vorlex-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& fileName, const std::string& bytes) {
  std::ofstream out(fileName, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << fileName;
}

inline std::string ReadBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// The names in a directory, sorted.
inline std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// The permission bits of a file.
inline std::filesystem::perms Perms(const std::string& name) {
  return std::filesystem::status(name).permissions() & std::filesystem::perms::mask;
}

/// Saves the bytes through the writer that replaces a file whole, as the list does.
inline void Save(const std::string& name, const std::string& bytes) {
  TAtomicFileWriter file(name);
  file.Write(bytes.data(), bytes.size());
  file.Commit();
}

}  // namespace ryl::test
