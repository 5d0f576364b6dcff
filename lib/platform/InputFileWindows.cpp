// Platform layer, the template read on Windows: the open handle's file information.
#include "platform/InputFile.h"

#include <io.h>

#include <cerrno>

#include "platform/WindowsText.h"

namespace ryl::platform {

namespace {

// The C run-time hands its handles out as integers.
HANDLE HandleOf(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));  // NOLINT(performance-no-int-to-ptr)
}

std::int64_t Ticks(LARGE_INTEGER time) { return static_cast<std::int64_t>(time.QuadPart); }

}  // namespace

SysError OpenForReading(const std::string& fileName, std::FILE*& file) {
  file = _wfopen(FromUtf8(fileName).c_str(), L"rb");
  return SysError(file ? 0 : errno);
}

FileStamp StampOf(std::FILE* file) {
  HANDLE h = HandleOf(file);
  FileStamp stamp;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return stamp;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  stamp.modified = Ticks(basic.LastWriteTime);
  stamp.changed = Ticks(basic.ChangeTime);
  return stamp;
}

bool IsCharacterDevice(std::FILE* file) { return GetFileType(HandleOf(file)) == FILE_TYPE_CHAR; }

}  // namespace ryl::platform
