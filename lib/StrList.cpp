// String list: a doubly linked list of lines with per-item hashes, a position index and text files.
#include "StrList.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "Errors.h"
#include "FileUtils.h"
#include "Strings.h"
#include "platform/Platform.h"

namespace ryl {

namespace {

constexpr std::uint32_t kPrime1 = 0x9E3779B1u;
constexpr std::uint32_t kPrime2 = 0x85EBCA77u;
constexpr std::uint32_t kPrime3 = 0xC2B2AE3Du;
constexpr std::uint32_t kPrime4 = 0x27D4EB2Fu;
constexpr std::uint32_t kPrime5 = 0x165667B1u;

constexpr std::uint32_t Rotl(std::uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// XXH32 is defined on little-endian words, whatever the machine's order.
inline std::uint32_t ReadLE32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint32_t Round(std::uint32_t acc, std::uint32_t input) {
  return Rotl(acc + input * kPrime2, 13) * kPrime1;
}

}  // namespace

std::uint32_t Hash31(const void* data, std::size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value * 31u) ^ p[i];
  return value;
}

std::uint32_t XxHash32(const void* data, std::size_t size, std::uint32_t seed) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const unsigned char* const end = p + size;
  std::uint32_t h;
  if (size >= 16) {
    const unsigned char* const limit = end - 16;
    std::uint32_t v1 = seed + kPrime1 + kPrime2;
    std::uint32_t v2 = seed + kPrime2;
    std::uint32_t v3 = seed;
    std::uint32_t v4 = seed - kPrime1;
    do {
      v1 = Round(v1, ReadLE32(p));
      v2 = Round(v2, ReadLE32(p + 4));
      v3 = Round(v3, ReadLE32(p + 8));
      v4 = Round(v4, ReadLE32(p + 12));
      p += 16;
    } while (p <= limit);
    h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
  } else {
    h = seed + kPrime5;
  }
  h += static_cast<std::uint32_t>(size);
  while (end - p >= 4) {
    h = Rotl(h + ReadLE32(p) * kPrime3, 17) * kPrime4;
    p += 4;
  }
  while (p < end) {
    h = Rotl(h + *p * kPrime5, 11) * kPrime1;
    ++p;
  }
  h ^= h >> 15;
  h *= kPrime2;
  h ^= h >> 13;
  h *= kPrime3;
  h ^= h >> 16;
  return h;
}

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfFile = 26;  // Ctrl-Z: old DOS editors end text files with it
constexpr std::size_t kBlockSize = 1 << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

TRyStrList::TRyStrList() { Init(); }

TRyStrList::~TRyStrList() { Clear(); }

void TRyStrList::Init() {
  Clear();
  indexStep_ = 250;
  lineBreak_ = "\r\n";
}

void TRyStrList::Clear() {
  for (PSLItem item = first_; item;) {
    PSLItem next = item->Next;
    delete item;
    item = next;
  }
  count_ = 0;
  first_ = nullptr;
  last_ = nullptr;
  posIndex_.clear();
}

void TRyStrList::ComputeHashes(std::string_view text, PSLItem item) {
  upperScratch_.assign(text);
  UpperCase8InPlace(upperScratch_.data(), upperScratch_.size());
  item->Hashes.SimpleHash = Hash31(text.data(), text.size());
  item->Hashes.SimpleHashCI = Hash31(upperScratch_.data(), upperScratch_.size());
  item->Hashes.XxHash = XxHash32(text.data(), text.size(), 0);
  item->Hashes.XxHashCI = XxHash32(upperScratch_.data(), upperScratch_.size(), 0);
}

PSLItem TRyStrList::Add(std::string text) {
  // Positions are 32-bit; a list cannot grow past the last one.
  if (count_ == std::numeric_limits<std::int32_t>::max())
    throw std::length_error("String list is full");
  auto item = std::make_unique<TSLItem>();
  ComputeHashes(text, item.get());
  item->Str = std::move(text);
  item->ItemIndex = count_;
  PSLItem node = item.release();
  ++count_;
  if (last_) {
    node->Prev = last_;
    last_->Next = node;
  }
  if (!first_) first_ = node;
  last_ = node;
  if (node->ItemIndex > 0 && node->ItemIndex % indexStep_ == 0) AddToPosIndex(node);
  return node;
}

void TRyStrList::LoadFromFile(const std::string& fileName) {
  Init();
  FilePtr file(platform::OpenFile(fileName, "rb"));
  if (!file) throw EInOutError(FileErrorMessage("Cannot open file", fileName, errno));

  std::vector<char> block(kBlockSize);
  std::string line;
  bool atLineStart = true;  // the end of the text is tested before each line
  bool afterCR = false;     // an LF right after a CR belongs to the same line end
  for (;;) {
    std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) {
      if (std::ferror(file.get()))
        throw EInOutError(FileErrorMessage("Cannot read file", fileName, errno));
      break;
    }
    const char* p = block.data();
    const char* const end = p + got;
    while (p < end) {
      if (afterCR) {
        afterCR = false;
        if (*p == kLF) {
          ++p;
          continue;
        }
      }
      if (atLineStart && *p == kEndOfFile) return;
      atLineStart = false;
      const char* stop = p;
      while (stop < end && *stop != kCR && *stop != kLF && *stop != kEndOfFile) ++stop;
      line.append(p, stop);
      if (stop == end) break;
      Add(std::move(line));
      line.clear();
      if (*stop == kEndOfFile) return;
      atLineStart = true;
      afterCR = *stop == kCR;
      p = stop + 1;
    }
  }
  if (!atLineStart) Add(std::move(line));
}

void TRyStrList::SaveToFile(const std::string& fileName) const {
  // The file is replaced whole or not at all: a failed save never leaves the
  // user with a cut-off file in place of the one they had.
  TAtomicFileWriter file(fileName);
  std::string block;
  block.reserve(kBlockSize);
  auto put = [&](const std::string& bytes) {
    if (block.size() + bytes.size() > kBlockSize) {
      file.Write(block.data(), block.size());
      block.clear();
    }
    if (bytes.size() > kBlockSize)
      file.Write(bytes.data(), bytes.size());  // a huge line goes out without a copy
    else
      block += bytes;
  };
  static const std::string kLineEnd = "\r\n";
  for (PSLItem item = first_; item; item = item->Next) {
    put(item->Str);
    put(kLineEnd);
  }
  file.Write(block.data(), block.size());
  file.Commit();
}

std::string TRyStrList::GetText() const {
  std::size_t size = 0;
  for (PSLItem item = first_; item; item = item->Next) size += item->Str.size() + lineBreak_.size();
  std::string text;
  text.reserve(size);
  for (PSLItem item = first_; item; item = item->Next) {
    text += item->Str;
    if (item != last_) text += lineBreak_;
  }
  return text;
}

void TRyStrList::SetText(std::string_view text) {
  Clear();
  if (text.empty()) return;
  const std::size_t n = text.size();
  std::size_t p = 0;
  for (;;) {
    std::size_t start = p;
    while (p < n && text[p] != kCR && text[p] != kLF && text[p] != '\0') ++p;
    Add(std::string(text.substr(start, p - start)));
    if (p < n && text[p] == kCR) ++p;
    if (p < n && text[p] == kLF) ++p;
    if (p >= n || text[p] == '\0') break;
  }
}

}  // namespace ryl
