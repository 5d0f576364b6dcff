// Platform layer, the template read on Windows: the open handle's file information.
#include "platform/InputFile.h"

#include <io.h>

#include "platform/WindowsText.h"

namespace ryl::platform {

namespace {

HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

std::FILE* OpenForReading(const std::string& fileName) { return _wfopen(FromAnsi(fileName).c_str(), L"rb"); }

FileStamp StampOf(std::FILE* file) {
  HANDLE h = HandleOf(file);
  FileStamp stamp;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) return stamp;
  stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  stamp.modified = Ticks(info.ftLastWriteTime);
  return stamp;
}

bool IsCharacterDevice(std::FILE* file) { return GetFileType(HandleOf(file)) == FILE_TYPE_CHAR; }

std::int64_t FileClockNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return Ticks(now);
}

std::int64_t FileClockSecond() { return 10000000; }

}  // namespace ryl::platform
