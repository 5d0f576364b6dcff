// Test helper for the Windows build: starts a program with exactly the command line
// that the test gives, as a Windows shell would, so that the parser's own quoting rules
// are what the test sees. The program's path comes first; the rest of the line comes
// from the variable VORLEX_RAW_ARGS, in which \u{XXXX} stands for that UTF-16 unit, so
// that a test can pass what no UTF-8 holds: half of a surrogate pair, as a program that
// builds its command line as UTF-16 may. Exits with the program's exit code.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 2) {
    std::fprintf(stderr, "usage: rawlaunch PROGRAM (arguments in VORLEX_RAW_ARGS)\n");
    return 120;
  }
  std::wstring args;
  if (DWORD n = GetEnvironmentVariableW(L"VORLEX_RAW_ARGS", nullptr, 0)) {
    args.resize(n);
    args.resize(GetEnvironmentVariableW(L"VORLEX_RAW_ARGS", args.data(), n));
  }
  for (std::size_t at; (at = args.find(L"\\u{")) != std::wstring::npos;) {
    const std::size_t end = args.find(L'}', at);
    if (end == std::wstring::npos) break;
    const auto unit = static_cast<wchar_t>(std::wcstoul(args.substr(at + 3, end - at - 3).c_str(), nullptr, 16));
    args.replace(at, end - at + 1, 1, unit);
  }
  std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"" + (args.empty() ? L"" : L" " + args);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "rawlaunch: cannot start the program (error %lu)\n", GetLastError());
    return 121;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 122;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
