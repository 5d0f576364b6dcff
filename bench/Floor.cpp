// The streaming floor that vorlex is measured against: a static program that reads
// blocks of 128 KiB, scans each with strcspn for the bytes that matter, replacing the
// four placeholders (in any letter case) and writing CR LF line ends into one buffer,
// and writes it once a block. It gives vorlex's bytes for templates without NUL or byte 26 and
// values in which none forms a placeholder or holds a line end: every line ends in
// CR LF, and a last line that is empty once filled in is dropped, as the list's round
// trip through one text drops it. A yardstick, not a product.
// Usage: vorlex_floor TEMPLATE OUTPUT DESCRIPTION PREFIX SUFFIX VERSION
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBlock = 128 * 1024;
constexpr std::size_t kLongest = 13;  // "<DESCRIPTION>"

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first of the bytes the scan stops at (<, CR, LF, NUL, 26) in [from, to), or `to`:
// strcspn, which stops at NUL as well, with a NUL at `to` (the buffer has room for it).
std::size_t NextSpecial(char* p, std::size_t from, std::size_t to) {
  const char kept = p[to];
  p[to] = '\0';
  const std::size_t end = from + std::strcspn(p + from, "<\r\n\x1a");
  p[to] = kept;
  return end;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: vorlex_floor TEMPLATE OUTPUT DESCRIPTION PREFIX SUFFIX VERSION\n");
    return 2;
  }
  const std::array<std::string_view, 4> names = {"<DESCRIPTION>", "<LIBPREFIX>", "<LIBSUFFIX>", "<LIBVERSION>"};
  const std::array<std::string_view, 4> values = {argv[3], argv[4], argv[5], argv[6]};
  const int in = ::open(argv[1], O_RDONLY);
  // A new file in the old one's place, as vorlex makes it: truncating the old one
  // instead costs ext4 a flush at the close (its replace-by-truncate guard), 13 ms of
  // kernel time on 100 MB that no careful writer pays.
  ::unlink(argv[2]);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (in < 0 || out < 0) return 1;

  std::vector<char> buffer(kBlock + kLongest + 1);
  std::string written;
  written.reserve(2 * kBlock + 64);
  std::size_t kept = 0;     // bytes carried over from the block before
  bool afterCr = false;     // the last byte taken was a CR: an LF now belongs to it
  bool lineOpen = false;    // the output's last line has something and no line end yet
  bool pendingEnd = false;  // an empty line ended: its CR LF is written if another follows
  bool ended = false;       // byte 26 or NUL was met
  while (!ended) {
    const ssize_t got = ::read(in, buffer.data() + kept, kBlock);
    if (got < 0) return 1;
    const std::size_t size = kept + static_cast<std::size_t>(got);
    const bool last = got == 0;
    // A placeholder may run past the block: its start waits for the next one.
    const std::size_t scanTo = last ? size : (size > kLongest ? size - kLongest : 0);
    std::size_t at = 0;
    while (at < scanTo) {
      const char c = buffer[at];
      if (c == '\n' && afterCr) {
        afterCr = false;
        ++at;
        continue;
      }
      afterCr = false;
      if (c == 26 || c == '\0') {
        ended = true;
        break;
      }
      if (pendingEnd) {
        written += "\r\n";
        pendingEnd = false;
      }
      if (c == '\n' || c == '\r') {
        if (lineOpen)
          written += "\r\n";
        else
          pendingEnd = true;
        lineOpen = false;
        afterCr = c == '\r';
        ++at;
        continue;
      }
      if (c == '<') {
        bool replaced = false;
        const char second = at + 1 < size ? Upper(buffer[at + 1]) : '\0';
        for (std::size_t k = 0; k < names.size() && !replaced; ++k) {
          const std::string_view name = names[k];
          if (name[1] != second || size - at < name.size()) continue;
          std::size_t i = 1;
          while (i < name.size() && Upper(buffer[at + i]) == name[i]) ++i;
          if (i == name.size()) {
            written += values[k];
            lineOpen = lineOpen || !values[k].empty();
            at += name.size();
            replaced = true;
          }
        }
        if (replaced) continue;
      }
      // A run of ordinary bytes goes in one copy.
      const std::size_t end = NextSpecial(buffer.data(), at + 1, scanTo);
      written.append(buffer.data() + at, end - at);
      lineOpen = true;
      at = end;
    }
    if (!WriteAll(out, written.data(), written.size())) return 1;
    written.clear();
    if (last) break;
    kept = size - at;
    std::memmove(buffer.data(), buffer.data() + at, kept);
  }
  if (lineOpen && !WriteAll(out, "\r\n", 2)) return 1;
  return ::close(out) == 0 ? 0 : 1;
}
