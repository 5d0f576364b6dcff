// Platform layer, temporary-file cleanup on Windows: nothing to install, since a
// replacement is made delete-pending and the system removes it however the process ends.
#include "platform/Cleanup.h"

namespace ryl::platform {

void InstallTemporaryFileCleanup() {}

}  // namespace ryl::platform
