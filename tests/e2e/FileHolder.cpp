// Test helper for the Windows build: holds a file open as another program would (an IDE
// holds a .dpk open without delete sharing), and says what the system says for an error.
// Usage: FileHolder hold PATH   (prints "held", then keeps the file until its input ends)
//        FileHolder message CODE (prints the system's text for the error code)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"message") {
    wchar_t text[1024] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)), 0, text, 1024, nullptr);
    std::printf("%ls", text);
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"hold") {
    HANDLE file = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      std::printf("cannot open: %lu\n", GetLastError());
      return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
    return 0;
  }
  std::printf("usage: FileHolder hold PATH | message CODE\n");
  return 2;
}
