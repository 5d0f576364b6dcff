// The words of an output that cannot be made, as every writer of a file says them.
#include "FileWrite.h"

#include "ryl/Errors.h"
#include "ryl/FileUtils.h"

namespace ryl {

std::string CannotCreateMessage(const std::string& fileName, platform::SysError error) {
  if (error.IsUnsafeLink())
    return FileErrorMessage("Cannot create file", fileName, 0) +
           ": Not following a symbolic link that another user made in a shared folder";
  return CannotCreateFileMessage(fileName, error.Number());
}

}  // namespace ryl
