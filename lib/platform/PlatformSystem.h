// Platform layer, inside: what each platform's file gives the part that is the same everywhere.
#pragma once

#include <string>
#include <vector>

namespace ryl::platform {

/// The argument list as the system reports it, program path first; used when the
/// program registered none.
std::vector<std::string> SystemRuntimeArgs();

}  // namespace ryl::platform
