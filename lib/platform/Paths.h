// Platform layer, paths: names made absolute by the system's rules, folders tested and made.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/SysError.h"

namespace ryl::platform {

/// Characters that separate the parts of a path.
std::string_view PathDelimiters();

/// The name made absolute against the current directory by the system's own rules: on
/// Windows those of GetFullPathNameW (drives, UNC shares, \\?\ and device names); on
/// POSIX, "x/.." goes where the kernel goes: to the parent of what x resolves to, and
/// nowhere (the ".." stays) when x is missing or no folder.
std::string FullPathName(const std::string& name);

/// No error when the system can take the full path `name` for a file, else why not. On
/// Windows a colon anywhere but after the drive letter names a stream, not a file.
SysError FileNameError(const std::string& name);

/// True when a folder exists under the name.
bool IsDirectory(const std::string& name);

/// True for a name of a device that the file system's status does not show ("\\.\NUL"
/// on Windows; none elsewhere, where a device is a file of the file system).
bool IsDeviceName(const std::string& name);

/// Makes a folder and every missing parent, as mkdir -p does: no error when it exists
/// afterwards, else the system's reason (or EIO where none is known). Nothing is
/// made before a "..", since what stands before it is the kernel's to find. What it
/// made stays, whatever comes after.
SysError CreateDirectories(const std::string& name);

/// Converts between the program's 8-bit file names and the file system's paths.
std::filesystem::path PathFromNative(const std::string& name);
std::string PathToNative(const std::filesystem::path& path);

}  // namespace ryl::platform
