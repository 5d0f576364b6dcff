// Platform layer, paths: names made absolute by the system's rules, folders tested and made.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ryl::platform {

/// Characters that separate the parts of a path.
std::string_view PathDelimiters();

/// The name made absolute against the current directory by the system's own rules: on
/// Windows those of GetFullPathNameW (drives, UNC shares, \\?\ and device names); on
/// POSIX, "x/.." goes where the kernel goes: to the parent of what x resolves to, and
/// nowhere (the ".." stays) when x is missing or no folder.
std::string FullPathName(const std::string& name);

/// 0 when the system can take the full path `name` for a file, otherwise the reason. On
/// Windows a colon anywhere but after the drive letter names a stream, not a file.
int FileNameError(const std::string& name);

/// True when a folder exists under the name.
bool IsDirectory(const std::string& name);

/// The folders made for one task, such as a save. Create makes a folder and every
/// missing parent: 0 when it exists afterwards, otherwise the system's reason (or EIO
/// where none is known); nothing is made before a "..", since what stands before it is
/// the kernel's to find. The folders it made are removed again by Remove, or when the
/// object goes unless Keep was called: deepest first, each only while it is empty, and
/// only those this object made. On POSIX a signal that ends the process removes them
/// too. One Create per object.
class DirectoriesMade {
 public:
  DirectoriesMade();
  ~DirectoriesMade();
  DirectoriesMade(const DirectoriesMade&) = delete;
  DirectoriesMade& operator=(const DirectoriesMade&) = delete;

  int Create(const std::string& name);
  /// The folders made stay.
  void Keep();
  /// Removes the folders made, deepest first and each only while empty.
  void Remove();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

/// Converts between the program's 8-bit file names and the file system's paths.
std::filesystem::path PathFromNative(const std::string& name);
std::string PathToNative(const std::filesystem::path& path);

}  // namespace ryl::platform
