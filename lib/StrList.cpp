// String list: a doubly linked list of lines with per-item hashes, a position index and text files.
#include "ryl/StrList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "FileRead.h"
#include "Lines.h"
#include "TextGather.h"
#include "platform/InputFile.h"
#include "platform/System.h"  // the upper-case table of the hashes
#include "ryl/Errors.h"
#include "ryl/FileUtils.h"
#include "ryl/Strings.h"

namespace ryl {

namespace {

constexpr std::uint32_t kPrime1 = 0x9E3779B1u;
constexpr std::uint32_t kPrime2 = 0x85EBCA77u;
constexpr std::uint32_t kPrime3 = 0xC2B2AE3Du;
constexpr std::uint32_t kPrime4 = 0x27D4EB2Fu;
constexpr std::uint32_t kPrime5 = 0x165667B1u;

constexpr std::uint32_t Rotl(std::uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

inline std::uint32_t Round(std::uint32_t acc, std::uint32_t input) { return Rotl(acc + input * kPrime2, 13) * kPrime1; }

// Leaves every byte as it is.
struct SameBytes {
  unsigned char operator()(unsigned char c) const { return c; }
};

// Reads every byte through a table, such as the upper-case one.
struct MappedBytes {
  const unsigned char* table;
  unsigned char operator()(unsigned char c) const { return table[c]; }
};

template <typename Map>
std::uint32_t Hash31Of(const unsigned char* p, std::size_t size, Map map) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value * 31u) ^ map(p[i]);
  return value;
}

// XXH32 of the bytes as `map` gives them: of the text itself, or of its upper-cased
// form without a copy of it. The words are little-endian whatever the machine's order.
template <typename Map>
std::uint32_t XxHash32Of(const unsigned char* p, std::size_t size, std::uint32_t seed, Map map) {
  const auto word = [map](const unsigned char* q) {
    return static_cast<std::uint32_t>(map(q[0])) | static_cast<std::uint32_t>(map(q[1])) << 8 |
           static_cast<std::uint32_t>(map(q[2])) << 16 | static_cast<std::uint32_t>(map(q[3])) << 24;
  };
  const unsigned char* const end = p + size;
  std::uint32_t h;
  if (size >= 16) {
    const unsigned char* const limit = end - 16;
    std::uint32_t v1 = seed + kPrime1 + kPrime2;
    std::uint32_t v2 = seed + kPrime2;
    std::uint32_t v3 = seed;
    std::uint32_t v4 = seed - kPrime1;
    do {
      v1 = Round(v1, word(p));
      v2 = Round(v2, word(p + 4));
      v3 = Round(v3, word(p + 8));
      v4 = Round(v4, word(p + 12));
      p += 16;
    } while (p <= limit);
    h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
  } else {
    h = seed + kPrime5;
  }
  h += static_cast<std::uint32_t>(size);
  for (; end - p >= 4; p += 4) h = Rotl(h + word(p) * kPrime3, 17) * kPrime4;
  for (; p < end; ++p) h = Rotl(h + map(*p) * kPrime5, 11) * kPrime1;
  h ^= h >> 15;
  h *= kPrime2;
  h ^= h >> 13;
  h *= kPrime3;
  h ^= h >> 16;
  return h;
}

void ComputeHashes(std::string_view text, TSLHashes& hashes) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const MappedBytes upper{platform::UpperCaseTable()};
  hashes.SimpleHash = Hash31Of(bytes, text.size(), SameBytes{});
  hashes.SimpleHashCI = Hash31Of(bytes, text.size(), upper);
  hashes.XxHash = XxHash32Of(bytes, text.size(), 0, SameBytes{});
  hashes.XxHashCI = XxHash32Of(bytes, text.size(), 0, upper);
}

// Positions are 32-bit; a list cannot grow past the last one.
constexpr std::size_t kMaxItems = std::numeric_limits<std::int32_t>::max();

// Reads the file from where it stands to its end, in large blocks, into `bytes`; 0, or
// the system's reason for a failed read. `known` is the file's size, or -1.
int ReadWhole(std::FILE* file, std::int64_t known, std::string& bytes) {
  std::clearerr(file);
  // One byte more than the size, so that a file that did not grow is read in one go
  // and its end seen without a larger buffer.
  const std::size_t expected = known > 0 ? static_cast<std::size_t>(known) + 1 : kTextBlock;
  bytes = std::string();
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(size == 0 ? expected : 2 * size);
    const std::size_t got = std::fread(bytes.data() + size, 1, bytes.size() - size, file);
    size += got;
    if (got == 0) {
      bytes.resize(size);
      return std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    }
  }
}

}  // namespace

std::uint32_t Hash31(const void* data, std::size_t size) {
  return Hash31Of(static_cast<const unsigned char*>(data), size, SameBytes{});
}

std::uint32_t XxHash32(const void* data, std::size_t size, std::uint32_t seed) {
  return XxHash32Of(static_cast<const unsigned char*>(data), size, seed, SameBytes{});
}

TRyStrList::TRyStrList() { Init(); }

TRyStrList::~TRyStrList() { Clear(); }

void TRyStrList::Init() {
  Clear();
  indexStep_ = 250;
  lineBreak_ = ENDL;
}

void TRyStrList::Clear() {
  nodeBlocks_.clear();
  blockCapacity_ = blockUsed_ = 0;
  std::string().swap(text_);  // an assignment could keep the old buffer
  chunks_.clear();
  chunkAt_ = nullptr;
  chunkFree_ = 0;
  count_ = 0;
  first_ = nullptr;
  last_ = nullptr;
  posIndex_.clear();
  posIndex_.shrink_to_fit();
}

// A node for the next item: every way of adding one comes here first, before anything
// is stored, and none comes past the last position.
PSLItem TRyStrList::NewNode() {
  if (static_cast<std::size_t>(count_) == kMaxItems) throw std::length_error("String list is full");
  if (blockUsed_ == blockCapacity_) {
    const std::size_t capacity = blockCapacity_ == 0 ? 16 : std::min<std::size_t>(2 * blockCapacity_, 1 << 16);
    nodeBlocks_.push_back(std::make_unique<TSLItem[]>(capacity));
    blockCapacity_ = capacity;
    blockUsed_ = 0;
  }
  return &nodeBlocks_.back()[blockUsed_++];
}

// Makes the node the one after the last, with a text that is already in the list's
// storage, and counts it. Nothing changes should the index not grow.
void TRyStrList::Link(PSLItem node, std::string_view stored) {
  node->ItemIndex = last_ ? last_->ItemIndex + 1 : 0;
  if (node->ItemIndex > 0 && node->ItemIndex % indexStep_ == 0) posIndex_.push_back(node);
  node->Str = stored;
  ComputeHashes(stored, node->Hashes);
  node->Prev = last_;
  node->Next = nullptr;
  if (last_) last_->Next = node;
  if (!first_) first_ = node;
  last_ = node;
  ++count_;
}

// The lines of `bytes`, which lie in the list's storage, as the new last items; should
// they be too many, or memory run out, the list keeps the items made. The end is tested
// before each line, so bytes that end with a line end have no empty last line.
void TRyStrList::AddLines(std::string_view bytes, char stop) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  for (LineRule rule(stop); p != end && *p != stop;) Link(NewNode(), rule.NextLine(p, end).text);
}

// Copies an added text into the last chunk, or a new one; chunks never grow, so texts
// already stored stay where they are.
std::string_view TRyStrList::Store(std::string_view text) {
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  if (text.empty()) return {};
  if (chunks_.empty() || text.size() > chunkFree_) {
    const std::size_t size = std::max(kChunk, text.size());
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    chunkAt_ = chunks_.back().get();
    chunkFree_ = size;
  }
  char* const at = chunkAt_;
  std::memcpy(at, text.data(), text.size());
  chunkAt_ += text.size();
  chunkFree_ -= text.size();
  return std::string_view(at, text.size());
}

PSLItem TRyStrList::Add(std::string_view text) {
  PSLItem node = NewNode();
  Link(node, Store(text));
  return node;
}

void TRyStrList::LoadFromFile(const std::string& fileName) {
  Init();
  const FilePtr file = OpenToRead(fileName);
  // The whole file is read into one buffer that the list owns, so that the items depend
  // on nothing outside it.
  std::string bytes;
  int readError = 0;
  ReadUntilStill(
      file.get(), fileName, platform::StampOf(file.get()),
      [&](const platform::FileStamp& stamp) {
        readError = ReadWhole(file.get(), stamp.size, bytes);
        return readError == 0;
      },
      [] {});
  // What was read before a failure stays in the list.
  text_ = std::move(bytes);
  AddLines(text_, kEndOfFile);
  if (readError != 0) throw EInOutError(FileErrorMessage("Cannot read file", fileName, readError));
}

void TRyStrList::SaveToFile(const std::string& fileName) const {
  // The file is replaced whole or not at all: a failed save never leaves the
  // user with a cut-off file in place of the one they had.
  TAtomicFileWriter file(fileName);
  // Lines gathered into blocks, one write each; a line of a block or more goes out alone.
  WriteGather out;
  const auto write = [&](std::string_view bytes) { file.Write(bytes.data(), bytes.size()); };
  for (PSLItem item = first_; item; item = item->Next) {
    out.Emit(item->Str, write);
    out.Emit(ENDL, write);
  }
  out.Flush(write);
  file.Commit();
}

std::string TRyStrList::GetText() const& {
  std::string text;
  if (count_ == 0) return text;
  std::size_t size = 0;
  for (PSLItem item = first_; item; item = item->Next) size += item->Str.size() + lineBreak_.size();
  text.reserve(size);
  for (PSLItem item = first_; item; item = item->Next) {
    if (item != first_) text += lineBreak_;
    text += item->Str;
  }
  return text;
}

std::string TRyStrList::GetText() && {
  std::string text = std::as_const(*this).GetText();
  Clear();
  return text;
}

void TRyStrList::SetText(std::string_view text) { SetText(std::string(text)); }

void TRyStrList::SetText(std::string&& text) {
  Clear();
  if (text.empty()) return;
  // NUL ends the text. Its first line is taken before the end is tested, so a text
  // that begins with NUL still has one, empty, item.
  if (text.front() == '\0') {
    Add({});
    return;
  }
  text_ = std::move(text);
  AddLines(text_, '\0');
}

}  // namespace ryl
