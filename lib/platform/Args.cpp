// Platform layer, arguments: the argument list the program registers, the same everywhere.
#include "platform/Args.h"

namespace ryl::platform {

namespace {

std::vector<std::string>& RegisteredArgs() {
  static std::vector<std::string> args;
  return args;
}

}  // namespace

void SetRuntimeArgs(int argc, const char* const* argv) {
  auto& args = RegisteredArgs();
  args.clear();
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
}

std::vector<std::string> RuntimeArgs() {
  if (!RegisteredArgs().empty()) return RegisteredArgs();
  return SystemRuntimeArgs();
}

}  // namespace ryl::platform
