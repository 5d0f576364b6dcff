// Platform layer, the template read on POSIX: fstat on the open file.
#include "platform/InputFile.h"

#include <ctime>
#include <sys/stat.h>

namespace ryl::platform {

std::FILE* OpenForReading(const std::string& fileName) { return std::fopen(fileName.c_str(), "rb"); }

FileStamp StampOf(std::FILE* file) {
  struct stat st {};
  FileStamp stamp;
  if (::fstat(::fileno(file), &st) != 0) return stamp;
  if (S_ISREG(st.st_mode)) stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

bool IsCharacterDevice(std::FILE* file) {
  struct stat st {};
  return ::fstat(::fileno(file), &st) == 0 && S_ISCHR(st.st_mode);
}

std::int64_t FileClockNow() {
  struct timespec now {};
#if defined(CLOCK_REALTIME_COARSE)
  // The kernel stamps files from its coarse clock: a file written in this tick may
  // carry a time a little before the fine clock's now.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
  ::clock_gettime(CLOCK_REALTIME, &now);
#endif
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t FileClockSecond() { return 1000000000; }

}  // namespace ryl::platform
