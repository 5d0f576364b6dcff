// The words of an output that cannot be made, as every writer of a file says them.
#pragma once

#include <string>

#include "platform/SysError.h"

namespace ryl {

/// "Cannot create file "..."" and why, as TAtomicFileWriter and the template's output
/// say it: CannotCreateFileMessage's words, or that a link another user made is not
/// followed.
std::string CannotCreateMessage(const std::string& fileName, platform::SysError error);

}  // namespace ryl
