// Platform layer, the part that is the same everywhere: the argument list the program registers.
#include "platform/Platform.h"

namespace ryl::platform {

std::vector<std::string>& RegisteredArgs() {
  static std::vector<std::string> args;
  return args;
}

void SetRuntimeArgs(int argc, const char* const* argv) {
  auto& args = RegisteredArgs();
  args.clear();
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
}

}  // namespace ryl::platform
