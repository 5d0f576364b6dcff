// File-name helpers: full-path expansion, existence tests, directory creation.
#pragma once

#include <string>
#include <string_view>

namespace ryl {

/// The name made absolute against the current directory and normalised ("a/../b" is "b").
std::string ExpandFileName(const std::string& fileName);
/// True when something other than a directory exists under the name.
bool FileExists(const std::string& fileName);
/// True when a directory exists under the name.
bool DirectoryExists(const std::string& dirName);
/// Creates the directory and every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& dirName);
/// The directory part of a path, without a trailing delimiter except for a root.
std::string ExtractFileDir(std::string_view fileName);
/// The part of a path after its last delimiter.
std::string ExtractFileName(std::string_view fileName);

}  // namespace ryl
