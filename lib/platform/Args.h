// Platform layer, arguments: the process's command line, as the system hands it over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ryl::platform {

/// Characters that start a short option on this platform.
std::string_view SwitchChars();

/// Remembers the run-time's argument list (argv); the program entry calls it once.
void SetRuntimeArgs(int argc, const char* const* argv);

/// The run-time's argument list, program path first: the registered one, or the
/// system's when none was registered.
std::vector<std::string> RuntimeArgs();

/// The argument list as the system reports it, program path first; what RuntimeArgs
/// gives when the program registered none.
std::vector<std::string> SystemRuntimeArgs();

/// The process's raw command line as one 8-bit string, program path first.
std::string RawCommandLine();

/// The arguments as the shell already split them (program path first), or nothing
/// where the platform hands over one raw line that the parser must split itself.
std::optional<std::vector<std::string>> PreSplitCommandLine();

/// Full path of the running executable as the system reports it; empty if unknown.
std::string ExecutablePath();

}  // namespace ryl::platform
