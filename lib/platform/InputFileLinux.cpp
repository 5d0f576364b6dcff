// Platform layer, the template read on Linux: fstat on the open file.
#include "platform/InputFile.h"

#include <sys/stat.h>

#include <cerrno>

namespace ryl::platform {

SysError OpenForReading(const std::string& fileName, std::FILE*& file) {
  file = std::fopen(fileName.c_str(), "rb");
  return SysError(file ? 0 : errno);
}

FileStamp StampOf(std::FILE* file) {
  struct stat st {};
  FileStamp stamp;
  if (::fstat(::fileno(file), &st) != 0) return stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.file = static_cast<std::uint64_t>(st.st_ino);
  if (S_ISREG(st.st_mode)) stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

bool IsCharacterDevice(std::FILE* file) {
  struct stat st {};
  return ::fstat(::fileno(file), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace ryl::platform
