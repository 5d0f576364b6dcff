// Platform layer, arguments on Windows: one raw command line that the parser splits.
#include "platform/Args.h"

#include "platform/WindowsText.h"

namespace ryl::platform {

// "/" starts an option on Windows, as it always has there.
std::string_view SwitchChars() { return "-/"; }

// The system splits its own command line for the run-time's argument list; SHELL32,
// which does it, is loaded only for a program that registered no argument list.
std::vector<std::string> SystemRuntimeArgs() {
  using CommandLineToArgvWFunction = LPWSTR*(WINAPI*)(LPCWSTR, int*);
  const auto split = SystemFunction<CommandLineToArgvWFunction>(L"shell32.dll", "CommandLineToArgvW");
  int count = 0;
  LPWSTR* wide = split ? split(GetCommandLineW(), &count) : nullptr;
  std::vector<std::string> args;
  for (int i = 0; wide && i < count; ++i) args.push_back(ToUtf8(wide[i], static_cast<int>(wcslen(wide[i]))));
  if (wide) LocalFree(wide);
  return args;
}

std::string RawCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return ToUtf8(line, static_cast<int>(wcslen(line)));
}

// The raw line is split by the parser's own rules, which keep the quotes.
std::optional<std::vector<std::string>> PreSplitCommandLine() { return std::nullopt; }

std::string ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return ToUtf8(buf.data(), static_cast<int>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace ryl::platform
