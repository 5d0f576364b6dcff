// Platform layer, arguments on Linux: the shell has split the words already.
#include "platform/Args.h"

#include <unistd.h>
#include <fstream>
#include <iterator>

namespace ryl::platform {

// "/" starts an absolute path here, so only "-" can start an option.
std::string_view SwitchChars() { return "-"; }

// Without a registered argv (a library user who never called SetRuntimeArgs),
// Linux still tells us the arguments through procfs.
std::vector<std::string> SystemRuntimeArgs() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

std::optional<std::vector<std::string>> PreSplitCommandLine() {
  // The shell has split and unquoted the words already. An empty word is what a
  // Windows user gets from "" there, so it becomes that pair of quotes: it then
  // reads as an empty option value instead of vanishing.
  std::vector<std::string> args = RuntimeArgs();
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i].empty()) args[i] = "\"\"";
  return args;
}

std::string RawCommandLine() {
  std::string line;
  for (const std::string& arg : RuntimeArgs()) {
    if (!line.empty()) line += ' ';
    if (arg.empty() || arg.find(' ') != std::string::npos)
      line += '"' + arg + '"';
    else
      line += arg;
  }
  return line;
}

// Asked once: the program's file stays what it was started from.
std::string ExecutablePath() {
  static const std::string path = [] {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n > 0 && static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    std::vector<std::string> args = RuntimeArgs();
    return args.empty() ? std::string() : args.front();
  }();
  return path;
}

}  // namespace ryl::platform
