// String list: a doubly linked list of lines with per-item hashes, a position index and text files.
#include "ryl/StrList.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <limits>
#include <memory>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ryl/Errors.h"
#include "ryl/FileUtils.h"
#include "Parallel.h"
#include "ryl/Strings.h"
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

// XXH32's final mix.
inline std::uint32_t Avalanche(std::uint32_t h) {
  h ^= h >> 15;
  h *= kPrime2;
  h ^= h >> 13;
  h *= kPrime3;
  h ^= h >> 16;
  return h;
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
  return Avalanche(h);
}

namespace {

// XXH32 of a text and of its upper-cased form at once, the second read through the
// upper-case table as it goes: the two computations are independent chains, so they
// keep the multipliers busy side by side, and no upper-cased copy is needed.
void XxHash32PlainAndUpper(const unsigned char* a, std::size_t size, const unsigned char* upper,
                           std::uint32_t& ha, std::uint32_t& hb) {
  auto upperWord = [upper](const unsigned char* p) {
    return static_cast<std::uint32_t>(upper[p[0]]) | static_cast<std::uint32_t>(upper[p[1]]) << 8 |
           static_cast<std::uint32_t>(upper[p[2]]) << 16 | static_cast<std::uint32_t>(upper[p[3]]) << 24;
  };
  const unsigned char* const end = a + size;
  std::uint32_t x, y;
  if (size >= 16) {
    const unsigned char* const limit = end - 16;
    std::uint32_t a1 = kPrime1 + kPrime2, a2 = kPrime2, a3 = 0, a4 = 0u - kPrime1;
    std::uint32_t b1 = a1, b2 = a2, b3 = a3, b4 = a4;
    do {
      a1 = Round(a1, ReadLE32(a));
      b1 = Round(b1, upperWord(a));
      a2 = Round(a2, ReadLE32(a + 4));
      b2 = Round(b2, upperWord(a + 4));
      a3 = Round(a3, ReadLE32(a + 8));
      b3 = Round(b3, upperWord(a + 8));
      a4 = Round(a4, ReadLE32(a + 12));
      b4 = Round(b4, upperWord(a + 12));
      a += 16;
    } while (a <= limit);
    x = Rotl(a1, 1) + Rotl(a2, 7) + Rotl(a3, 12) + Rotl(a4, 18);
    y = Rotl(b1, 1) + Rotl(b2, 7) + Rotl(b3, 12) + Rotl(b4, 18);
  } else {
    x = y = kPrime5;
  }
  x += static_cast<std::uint32_t>(size);
  y += static_cast<std::uint32_t>(size);
  while (end - a >= 4) {
    x = Rotl(x + ReadLE32(a) * kPrime3, 17) * kPrime4;
    y = Rotl(y + upperWord(a) * kPrime3, 17) * kPrime4;
    a += 4;
  }
  while (a < end) {
    x = Rotl(x + *a * kPrime5, 11) * kPrime1;
    y = Rotl(y + upper[*a] * kPrime5, 11) * kPrime1;
    ++a;
  }
  ha = Avalanche(x);
  hb = Avalanche(y);
}

}  // namespace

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

namespace {

// The first byte in [p, end) that ends a line: CR, LF or `stop`; `end` if none.
// Without SSE2, eight bytes at a time: a byte equal to c makes (x - 0x01..) & ~x & 0x80.. set its
// top bit, and the lowest such byte is exact even where borrows run on above it.
const char* FindLineEnd(const char* p, const char* end, char stop) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto matches = [](std::uint64_t v, unsigned char c) {
    const std::uint64_t x = v ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
  };
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor compares them all at once.
  const __m128i cr = _mm_set1_epi8(kCR), lf = _mm_set1_epi8(kLF), other = _mm_set1_epi8(stop);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, other));
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      const std::uint64_t m = matches(v, kCR) | matches(v, kLF) | matches(v, static_cast<unsigned char>(stop));
      if (m) return p + (std::countr_zero(m) >> 3);
      p += 8;
    }
  }
  while (p < end && *p != kCR && *p != kLF && *p != stop) ++p;
  return p;
}

}  // namespace

TRyStrList::TRyStrList() { Init(); }

TRyStrList::~TRyStrList() { Clear(); }

void TRyStrList::Init() {
  Clear();
  indexStep_ = 250;
  lineBreak_ = "\r\n";
}

void TRyStrList::Clear() {
  WaitForHashes();  // nothing may still write into the nodes
  hashing_.clear();
  rehashing_ = false;
  nodeBlocks_.clear();
  blockCapacity_ = blockUsed_ = 0;
  storage_.clear();
  wholeText_ = {};
  chunk_ = nullptr;
  chunkFree_ = 0;
  count_ = 0;
  first_ = nullptr;
  last_ = nullptr;
  posIndex_.clear();
}

namespace {

// From this length on, a text's hashes are worth threads of their own.
constexpr std::size_t kSplitHashBytes = 1 << 20;
// Hashing costs a few nanoseconds a byte, many times what a scan costs: it is worth
// sharing among threads from this many bytes on.
constexpr std::size_t kParallelHashBytes = 256 << 10;

// The four hashes of a text. The Hash31 chains are serial, a few cycles a byte: on a
// short text both run in one loop, side by side, and on a long one each of them and
// the XXH32 pair get a thread (of their own, as in HashItems).
void HashText(std::string_view text, TSLHashes& hashes) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* upper = platform::UpperCaseTable();
  std::uint32_t plain = 0, folded = 0, xx = 0, xxUpper = 0;
  if (text.size() < kSplitHashBytes) {
    for (const unsigned char c : text) {
      plain = (plain * 31u) ^ c;
      folded = (folded * 31u) ^ upper[c];
    }
    XxHash32PlainAndUpper(bytes, text.size(), upper, xx, xxUpper);
  } else {
    RunOnOwnThreads(3, [&](std::size_t part) {
      if (part == 0) {
        plain = Hash31(bytes, text.size());
      } else if (part == 1) {
        for (const unsigned char c : text) folded = (folded * 31u) ^ upper[c];
      } else {
        XxHash32PlainAndUpper(bytes, text.size(), upper, xx, xxUpper);
      }
    });
  }
  hashes = {plain, folded, xx, xxUpper};
}

// Below this many items, walking them costs less than starting threads.
constexpr std::int32_t kParallelItems = 1 << 16;

// The first write to fresh memory costs a page fault per page, and many threads take
// them several times faster than one: a large buffer's faults are taken side by side
// before it is filled.
void PrefaultSideBySide(char* data, std::size_t size) {
  const std::size_t threads = WorkerCount(size);
  if (threads == 1) return;
  constexpr std::size_t kHugePage = 2 << 20;  // slices end at huge page bounds, where there are any
  const std::size_t slice = (size / threads + kHugePage - 1) / kHugePage * kHugePage;
  RunSideBySide(threads, [data, size, slice](std::size_t k) {
    const std::size_t begin = std::min(size, k * slice);
    platform::PrefaultForWriting(data + begin, std::min(slice, size - begin));
  });
}

// How often a file that keeps changing while it is read is read again, at most.
constexpr int kReadAttempts = 50;

// A file's bytes, read whole into a buffer of their own.
struct FileBytes {
  std::shared_ptr<char[]> data;
  std::size_t size = 0;
};

// Reads the file from where it stands to its end, in large blocks; 0, or the system's
// reason for a failed read. `known` is the file's size, or -1. The buffer is not
// cleared first, and a large one takes its page faults side by side.
int ReadWhole(std::FILE* file, std::int64_t known, FileBytes& bytes) {
  std::clearerr(file);
  std::size_t capacity = known > 0 ? static_cast<std::size_t>(known) + 1 : kBlockSize;
  bytes.data = std::make_shared_for_overwrite<char[]>(capacity);
  bytes.size = 0;
  platform::AdviseLargeBuffer(bytes.data.get(), capacity);
  PrefaultSideBySide(bytes.data.get(), capacity);
  for (;;) {
    if (bytes.size == capacity) {
      auto larger = std::make_shared_for_overwrite<char[]>(capacity * 2);
      std::memcpy(larger.get(), bytes.data.get(), bytes.size);
      bytes.data = std::move(larger);
      capacity *= 2;
    }
    const std::size_t got = std::fread(bytes.data.get() + bytes.size, 1, capacity - bytes.size, file);
    bytes.size += got;
    if (got == 0) return std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  }
}

// Copies the bytes to `out`, a long run of them in slices side by side.
void CopySideBySide(char* out, std::string_view bytes) {
  const std::size_t threads = WorkerCount(bytes.size());
  const std::size_t slice = bytes.size() / threads + 1;
  RunSideBySide(threads, [out, bytes, slice](std::size_t k) {
    const std::size_t begin = std::min(bytes.size(), k * slice);
    const std::size_t length = std::min(slice, bytes.size() - begin);
    if (length > 0) std::memcpy(out + begin, bytes.data() + begin, length);
  });
}

// Hashes items[from] to items[to - 1], into their own hashes or, given `out`, into out[k].
void HashItemRange(const std::vector<PSLItem>& items, TSLHashes* out, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k) HashText(items[k]->Str, out ? out[k] : items[k]->Hashes);
}

// Hashes the texts of the items, into their own hashes or, given `out`, into out[k] for
// items[k]. Each item's hashes depend on its own text alone, so a large amount is split
// into runs of about equal bytes, hashed by as many threads as the machine offers.
// Those are threads of the job's own: hashing mostly runs in the background, for
// longer than the main line's jobs that the shared workers are kept for.
void HashItems(const std::vector<PSLItem>& items, std::size_t bytes, TSLHashes* out = nullptr) {
  const std::size_t threads = WorkerCount(bytes, kParallelHashBytes);
  if (threads == 1) {
    HashItemRange(items, out, 0, items.size());
    return;
  }
  std::vector<std::size_t> bounds{0};
  const std::size_t share = bytes / threads + 1;
  std::size_t filled = 0;
  for (std::size_t k = 0; k < items.size() && bounds.size() < threads; ++k) {
    filled += items[k]->Str.size() + 1;
    if (filled >= share) {
      bounds.push_back(k + 1);
      filled = 0;
    }
  }
  bounds.push_back(items.size());
  RunOnOwnThreads(bounds.size() - 1,
                [&items, out, &bounds](std::size_t k) { HashItemRange(items, out, bounds[k], bounds[k + 1]); });
}

// HashItems for a thread of its own, where nothing may escape: should its bookkeeping
// fail for lack of memory, the items are hashed one by one.
void HashItemsSafely(const std::vector<PSLItem>& items, std::size_t bytes, TSLHashes* out = nullptr) {
  try {
    HashItems(items, bytes, out);
  } catch (...) {
    HashItemRange(items, out, 0, items.size());
  }
}

}  // namespace

PSLItem TRyStrList::NewNode() {
  // Positions are 32-bit; a list cannot grow past the last one.
  if (count_ == std::numeric_limits<std::int32_t>::max())
    throw std::length_error("String list is full");
  if (blockUsed_ == blockCapacity_) {
    blockCapacity_ = blockCapacity_ == 0 ? 16 : std::min<std::size_t>(2 * blockCapacity_, 1 << 16);
    nodeBlocks_.push_back(std::make_unique<TSLItem[]>(blockCapacity_));
    blockUsed_ = 0;
  }
  return &nodeBlocks_.back()[blockUsed_++];
}

// Makes the node the new last one, with a text that is already in the list's storage;
// the caller gives it its hashes.
void TRyStrList::Link(PSLItem node, std::string_view stored) {
  node->Str = stored;
  node->ItemIndex = count_;
  ++count_;
  node->Prev = last_;
  node->Next = nullptr;
  if (last_) last_->Next = node;
  if (!first_) first_ = node;
  last_ = node;
  if (node->ItemIndex > 0 && node->ItemIndex % indexStep_ == 0) AddToPosIndex(node);
}

// Copies an added text into the last chunk, or a new one; chunks never grow in place,
// so texts already stored stay where they are.
std::string_view TRyStrList::Store(std::string_view text) {
  constexpr std::size_t kChunk = 64 * 1024;
  if (!chunk_ || text.size() > chunkFree_) {
    auto chunk = std::make_shared<std::string>();
    chunk->reserve(std::max(kChunk, text.size()));
    chunkFree_ = chunk->capacity();
    chunk_ = chunk.get();
    storage_.emplace_back(chunk, chunk->data());
  }
  std::string& chunk = *chunk_;
  const std::size_t at = chunk.size();
  chunk.append(text);
  chunkFree_ -= text.size();
  return std::string_view(chunk.data() + at, text.size());
}

PSLItem TRyStrList::Add(std::string_view text) {
  WaitForHashes();  // the new node leads to all others
  PSLItem node = NewNode();
  Link(node, Store(text));
  HashText(node->Str, node->Hashes);
  return node;
}

namespace {

// The lines of bytes: CR LF, LF and a lone CR end a line, and the `stop` byte ends the
// text (byte 26 in a file, NUL in a text).
class Lines {
 public:
  Lines(const char* p, const char* end, char stop) : p_(p), end_(end), stop_(stop) {}

  /// The next line; false when the bytes or the text have ended.
  bool Next(std::string_view& line) {
    while (p_ < end_) {
      if (afterCR_) {
        afterCR_ = false;
        if (*p_ == kLF) {  // an LF right after a CR belongs to the same line end
          ++p_;
          continue;
        }
      }
      if (*p_ == stop_) break;  // at a line start here
      const char* stop = FindLineEnd(p_, end_, stop_);
      line = std::string_view(p_, static_cast<std::size_t>(stop - p_));
      p_ = stop;
      if (stop < end_ && *stop != stop_) {
        afterCR_ = *stop == kCR;
        ++p_;
      }
      return true;
    }
    endOfText_ = endOfText_ || p_ < end_;
    p_ = end_;
    return false;
  }
  /// Whether the stop byte ended the text before the bytes ended.
  bool EndOfText() const { return endOfText_; }

 private:
  const char* p_;
  const char* end_;
  char stop_;
  bool afterCR_ = false;
  bool endOfText_ = false;
};

// The nodes made from one stretch of a file, linked among themselves; the list gives
// them their positions when it takes them over.
struct LineRun {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::vector<std::unique_ptr<TSLItem[]>> blocks;
  std::vector<std::size_t> capacities;  // of each block, in nodes
  PSLItem first = nullptr;
  PSLItem last = nullptr;
  std::size_t count = 0;
  bool endOfText = false;  // a byte 26 ended the text inside the stretch
  std::vector<PSLItem> indexed;  // its nodes for the position index
  std::exception_ptr error;
};

// Gives the run's nodes their positions from `base` on, and notes those of them that
// the position index holds.
void NumberRunNodes(LineRun& run, std::size_t base, std::size_t indexStep) {
  try {
    std::size_t position = base;
    for (PSLItem node = run.first; node; node = node->Next, ++position) {
      node->ItemIndex = static_cast<std::int32_t>(position);
      if (position > 0 && position % indexStep == 0) run.indexed.push_back(node);
    }
  } catch (...) {
    run.error = std::current_exception();
  }
}

constexpr std::size_t kRunBlock = 1 << 14;

// Turns the run's bytes, which begin at a line start, into its nodes; with `hash`, each
// line is hashed while its bytes are still in the cache.
void ParseRun(LineRun& run, bool hash) {
  try {
    // Blocks grow from a few nodes, so a small file costs little memory.
    std::size_t capacity = 0, used = 0;
    Lines lines(run.begin, run.end, kEndOfFile);
    for (std::string_view line; lines.Next(line);) {
      if (used == capacity) {
        capacity = capacity == 0 ? 16 : std::min(2 * capacity, kRunBlock);
        run.capacities.reserve(run.capacities.size() + 1);
        run.blocks.push_back(std::make_unique<TSLItem[]>(capacity));
        run.capacities.push_back(capacity);
        used = 0;
      }
      PSLItem node = &run.blocks.back()[used++];
      node->Str = line;
      if (hash) HashText(line, node->Hashes);
      node->Prev = run.last;
      (run.last ? run.last->Next : run.first) = node;
      run.last = node;
      ++run.count;
    }
    run.endOfText = lines.EndOfText();
  } catch (...) {
    run.error = std::current_exception();
  }
}

// What a thread needs to hash a parsed run's nodes after the list has taken them over.
// It reads the lines from the file's bytes again and finds the nodes in their blocks,
// so it touches nothing of a node but its hashes while SetText gives the nodes new
// texts and links. The bytes stay alive as long as the job.
struct RunHashJob {
  std::shared_ptr<const char> bytes;
  const char* begin;
  const char* end;
  std::vector<std::pair<PSLItem, std::size_t>> blocks;  // first node and capacity
  std::size_t count;

  void operator()() const {
    Lines lines(begin, end, kEndOfFile);
    std::string_view line;
    std::size_t left = count;
    for (const auto& [block, capacity] : blocks)
      for (std::size_t k = 0; k < capacity && left > 0 && lines.Next(line); ++k, --left)
        HashText(line, block[k].Hashes);
  }
};

// Hashing of the lines that SetText changed, while hashing that a load started may
// still run. Must not throw.
struct RehashJob {
  std::vector<PSLItem> items;
  std::size_t bytes;
  std::vector<std::shared_future<void>> earlier;

  void Run() const {
    auto waitEarlier = [this] {
      for (const std::shared_future<void>& done : earlier) done.wait();
    };
    const bool earlierDone = std::all_of(earlier.begin(), earlier.end(), [](const std::shared_future<void>& done) {
      return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    std::vector<TSLHashes> aside;
    if (!earlierDone) {
      try {
        aside.resize(items.size());
      } catch (...) {
        // no room to keep them aside: hash them in place, once the load's are done
      }
    }
    if (aside.empty()) {
      waitEarlier();
      HashItemsSafely(items, bytes);
      return;
    }
    HashItemsSafely(items, bytes, aside.data());
    waitEarlier();
    for (std::size_t k = 0; k < items.size(); ++k) items[k]->Hashes = aside[k];
  }
};

// Starts `work` on a thread of its own and returns its completion; does it here and
// now, returning nothing, when no thread can be had. `work` must not throw.
std::shared_future<void> StartBeside(const std::function<void()>& work) {
  try {
    // Termination signals go to the program's own threads, which clean up after them.
    platform::TerminationSignalsHeld held;
    return std::async(std::launch::async, work).share();
  } catch (...) {
    work();
    return {};
  }
}

// The first line start at or after `from`, which lies after the text's first byte: the
// byte after an LF, or after a CR that no LF follows. Only line ends before `limit`
// are looked for; null where there is none.
const char* LineStartWithin(const char* from, const char* limit, const char* end) {
  const char* e = FindLineEnd(from - 1, limit, kCR);
  if (e == limit) return nullptr;
  if (*e == kCR && e + 1 < end && e[1] == kLF) return e + 2;
  return e + 1;
}

// Where `threads` stretches of about equal size begin: at line starts, the first at
// `data`; a stretch is empty where no line starts inside it. Each cut is looked for in
// its own share of the bytes, side by side: a long line is scanned once, not once for
// every cut that falls inside it.
std::vector<const char*> StretchStarts(const char* data, std::size_t size, std::size_t threads) {
  const char* const end = data + size;
  const std::size_t share = size / threads;
  std::vector<const char*> starts(threads, nullptr);
  starts[0] = data;
  RunSideBySide(threads - 1, [&](std::size_t j) {
    const std::size_t k = j + 1;
    starts[k] = LineStartWithin(data + share * k, k + 1 < threads ? data + share * (k + 1) : end, end);
  });
  for (std::size_t k = threads; k-- > 1;)
    if (!starts[k]) starts[k] = k + 1 < threads ? starts[k + 1] : end;
  for (std::size_t k = 1; k < threads; ++k) starts[k] = std::max(starts[k], starts[k - 1]);
  return starts;
}

}  // namespace

// Turns file bytes (kept in storage) into items: CR LF, LF and a lone CR end a line,
// and byte 26 ends the file. A large file is cut at line starts into stretches that
// threads parse side by side; the list joins them in order and returns while threads
// still hash them, beside whatever the caller does with the texts next.
void TRyStrList::ParseFileText(const char* data, std::size_t size) {
  const std::size_t threads = WorkerCount(size);
  const char* const end = data + size;
  std::vector<LineRun> runs(threads);
  const std::vector<const char*> starts = StretchStarts(data, size, threads);
  for (std::size_t k = 0; k < threads; ++k) {
    runs[k].begin = starts[k];
    runs[k].end = k + 1 < threads ? starts[k + 1] : end;
  }
  const bool hashLater = threads > 1;
  RunSideBySide(threads, [&runs, hashLater](std::size_t k) { ParseRun(runs[k], !hashLater); });

  // The runs the list takes: up to the first that failed, would make it too long, or
  // ended the text. Their nodes are numbered side by side.
  std::size_t taken = 0, total = static_cast<std::size_t>(count_);
  std::vector<std::size_t> bases;
  bases.reserve(threads);
  for (const LineRun& run : runs) {
    if (run.error || run.count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - total) break;
    bases.push_back(total);
    total += run.count;
    ++taken;
    if (run.endOfText) break;
  }
  const auto step = static_cast<std::size_t>(indexStep_);
  RunSideBySide(taken, [&runs, &bases, step](std::size_t k) { NumberRunNodes(runs[k], bases[k], step); });

  std::vector<RunHashJob> jobs;
  try {
    jobs.reserve(threads);
    for (LineRun& run : runs) {
      if (run.error) std::rethrow_exception(run.error);
      if (run.count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - count_))
        throw std::length_error("String list is full");
      if (hashLater && run.count > 0) {
        RunHashJob job{storage_.back(), run.begin, run.end, {}, run.count};
        for (std::size_t b = 0; b < run.blocks.size(); ++b) job.blocks.emplace_back(run.blocks[b].get(), run.capacities[b]);
        jobs.push_back(std::move(job));
      }
      nodeBlocks_.reserve(nodeBlocks_.size() + run.blocks.size());
      posIndex_.reserve(posIndex_.size() + run.indexed.size());
      // Nothing below throws: the run is taken whole or not at all.
      for (auto& block : run.blocks) nodeBlocks_.push_back(std::move(block));
      // Later nodes come from a block of their own.
      blockCapacity_ = blockUsed_ = kRunBlock;
      count_ += static_cast<std::int32_t>(run.count);
      posIndex_.insert(posIndex_.end(), run.indexed.begin(), run.indexed.end());
      if (run.first) {
        run.first->Prev = last_;
        (last_ ? last_->Next : first_) = run.first;
        last_ = run.last;
      }
      if (run.endOfText) break;
    }
    hashing_.reserve(jobs.size());
  } catch (...) {
    // The items taken so far stay in the list, hashed as any others.
    for (const RunHashJob& job : jobs) job();
    throw;
  }
  for (const RunHashJob& job : jobs) {
    std::shared_future<void> done = StartBeside(job);
    if (done.valid()) hashing_.push_back(std::move(done));
  }
}

void TRyStrList::WaitForHashes() const {
  for (const std::shared_future<void>& done : hashing_) done.wait();
}

void TRyStrList::LoadFromFile(const std::string& fileName) {
  Init();
  FilePtr file(platform::OpenFile(fileName, "rb"));
  if (!file) throw EInOutError(FileErrorMessage("Cannot open file", fileName, errno));

  // The whole file is read into one buffer that the list owns, so that the items depend
  // on nothing outside it. A file that changes while it is read (a parallel build
  // writing it anew) is read again, so that the list holds one state of it, not a mix.
  // A read counts when the file's stamp stayed the same and shows no write during the
  // read: a write within the clock's tick may leave the stamp as it was, but not its time.
  FileBytes bytes;
  int readError = 0;
  bool settled = false;
  for (int attempt = 0; attempt < kReadAttempts && !settled && readError == 0; ++attempt) {
    if (attempt > 0 && std::fseek(file.get(), 0, SEEK_SET) != 0) break;
    const std::int64_t startedAt = platform::FileClockNow();
    const platform::FileStamp before = platform::StampOf(file.get());
    readError = ReadWhole(file.get(), before.size, bytes);
    const platform::FileStamp after = platform::StampOf(file.get());
    const std::int64_t endedAt = platform::FileClockNow();
    const auto during = [&](std::int64_t t) { return t >= startedAt && t <= endedAt; };
    // A pipe or a device is read once: it cannot be read again.
    settled = before.size < 0 || (after == before && !during(after.modified) && !during(after.changed));
    if (!settled && after == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a tick to pass
  }
  if (readError == 0 && !settled)
    throw EInOutError(FileErrorMessage("Cannot read file", fileName, 0) + ": it kept changing while it was read");
  storage_.emplace_back(bytes.data, bytes.data.get());
  wholeText_ = std::string_view(bytes.data.get(), bytes.size);
  // What was read before a failure stays in the list.
  ParseFileText(bytes.data.get(), bytes.size);
  if (readError != 0) throw EInOutError(FileErrorMessage("Cannot read file", fileName, readError));
}

void TRyStrList::SaveToFile(const std::string& fileName) const {
  // The file is replaced whole or not at all: a failed save never leaves the
  // user with a cut-off file in place of the one they had.
  TAtomicFileWriter file(fileName);
  constexpr std::string_view kLineEnd = "\r\n";
  // Items whose texts follow each other in storage with a CR LF between them, as those
  // of a text joined with CR LF do, go out as they stand: a long span straight from
  // storage, short ones gathered into one block.
  std::string block;
  auto put = [&](std::string_view bytes) {
    constexpr std::size_t kDirect = 64 * 1024;
    if (bytes.size() >= kDirect || block.size() + bytes.size() > kBlockSize) {
      file.Write(block.data(), block.size());
      block.clear();
    }
    if (bytes.size() >= kDirect) {
      file.Write(bytes.data(), bytes.size());
      return;
    }
    if (block.capacity() == 0) block.reserve(kBlockSize);
    block += bytes;
  };
  // Spans are only looked for when all texts lie in one whole text or file.
  const bool oneText = storage_.size() == 1 && !wholeText_.empty();
  const char* const wholeEnd = wholeText_.data() + wholeText_.size();
  bool open = false;  // a span is waiting: its last text ends at spanEnd, without its line end
  const char* spanBegin = nullptr;
  const char* spanEnd = nullptr;
  for (PSLItem item = first_; item; item = item->Next) {
    const char* text = item->Str.data();
    if (open && oneText && static_cast<std::size_t>(wholeEnd - spanEnd) >= kLineEnd.size() &&
        std::string_view(spanEnd, kLineEnd.size()) == kLineEnd && text == spanEnd + kLineEnd.size()) {
      spanEnd = text + item->Str.size();
      continue;
    }
    if (open) {
      put(std::string_view(spanBegin, static_cast<std::size_t>(spanEnd - spanBegin)));
      put(kLineEnd);
    }
    open = true;
    spanBegin = text;
    spanEnd = text + item->Str.size();
  }
  if (open) {
    put(std::string_view(spanBegin, static_cast<std::size_t>(spanEnd - spanBegin)));
    put(kLineEnd);
  }
  file.Write(block.data(), block.size());
  file.Commit();
}

std::string TRyStrList::GetText() const {
  // A long list is joined in stretches side by side, each from an indexed item on; the
  // hashing threads write nothing that is read here.
  std::vector<PSLItem> starts{first_};
  if (count_ >= kParallelItems) {
    const std::size_t threads = WorkerCount(kParallelBytes);
    for (std::size_t k = 1; k < threads; ++k) starts.push_back(posIndex_[k * posIndex_.size() / threads]);
  }
  const auto stretchEnd = [&starts](std::size_t k) { return k + 1 < starts.size() ? starts[k + 1] : nullptr; };
  std::vector<std::size_t> offsets(starts.size() + 1, 0);
  const std::string_view lineBreak = lineBreak_;
  RunSideBySide(starts.size(), [&](std::size_t k) {
    std::size_t bytes = 0;
    for (PSLItem item = starts[k]; item != stretchEnd(k); item = item->Next)
      bytes += item->Str.size() + lineBreak.size();
    offsets[k + 1] = bytes;
  });
  for (std::size_t k = 1; k < offsets.size(); ++k) offsets[k] += offsets[k - 1];
  const std::size_t size = offsets.back() - (first_ ? lineBreak.size() : 0);

  std::string text;
  // A little room to spare lets replacements that lengthen the text work in place
  // instead of needing a second copy; untouched room costs no memory.
  text.reserve(size + size / 16 + 64);
  platform::AdviseLargeBuffer(text.data(), size);
  PrefaultSideBySide(text.data(), size);
  text.resize(size);
  char* const out = text.data();
  RunSideBySide(starts.size(), [&](std::size_t k) {
    char* at = out + offsets[k];
    for (PSLItem item = starts[k]; item != stretchEnd(k); item = item->Next) {
      // A single stretch has the threads to itself, for the copy of a long line.
      if (starts.size() == 1)
        CopySideBySide(at, item->Str);
      else if (!item->Str.empty())
        std::memcpy(at, item->Str.data(), item->Str.size());
      at += item->Str.size();
      if (item != last_) {
        std::memcpy(at, lineBreak.data(), lineBreak.size());
        at += lineBreak.size();
      }
    }
  });
  return text;
}

namespace {

// One stretch of a text that SetText turns into items: its lines take over the old
// nodes from their position on, or new ones where the old list has run out.
struct RelinkRun {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::size_t count = 0;    // its lines
  bool endOfText = false;   // a NUL ended the text inside it
  std::size_t base = 0;     // the position of its first line
  PSLItem reuse = nullptr;  // the old node at that position, if any
  std::vector<std::unique_ptr<TSLItem[]>> blocks;
  PSLItem first = nullptr;
  PSLItem last = nullptr;
  std::vector<PSLItem> indexed;  // its nodes for the position index
  PSLItem* changed = nullptr;     // room for its nodes whose texts differ from before
  std::size_t changedCount = 0;
  std::size_t changedBytes = 0;
  std::exception_ptr error;
};

// Links the run's lines in order. An old node's link is read before the node is given
// its new place, and only nodes of the run's own positions are touched.
void RelinkRunNodes(RelinkRun& run, std::size_t oldCount, std::int32_t indexStep) {
  try {
    std::size_t capacity = 0, used = 0;
    PSLItem reuse = run.reuse;
    std::size_t position = run.base;
    Lines lines(run.begin, run.end, '\0');
    for (std::string_view line; lines.Next(line); ++position) {
      PSLItem node;
      bool same = false;
      if (position < oldCount) {
        node = reuse;
        reuse = node->Next;
        same = node->Str == line;
      } else {
        if (used == capacity) {
          capacity = capacity == 0 ? 16 : std::min(2 * capacity, kRunBlock);
          run.blocks.push_back(std::make_unique<TSLItem[]>(capacity));
          used = 0;
        }
        node = &run.blocks.back()[used++];
      }
      node->Str = line;
      node->ItemIndex = static_cast<std::int32_t>(position);
      node->Prev = run.last;
      node->Next = nullptr;
      (run.last ? run.last->Next : run.first) = node;
      run.last = node;
      if (position > 0 && position % static_cast<std::size_t>(indexStep) == 0) run.indexed.push_back(node);
      if (!same) {
        run.changed[run.changedCount++] = node;
        run.changedBytes += line.size() + 1;
      }
    }
  } catch (...) {
    run.error = std::current_exception();
  }
}

}  // namespace

// SetText for a large text: the text is cut at line starts into stretches; threads
// count their lines, and then, each knowing where its lines go, link them side by side.
void TRyStrList::RelinkInStretches(std::size_t threads, std::vector<PSLItem>& changed, std::size_t& changedBytes) {
  const char* const data = wholeText_.data();
  const char* const end = data + wholeText_.size();
  const std::vector<const char*> starts = StretchStarts(data, wholeText_.size(), threads);
  if (std::all_of(starts.begin() + 1, starts.end(), [end](const char* start) { return start == end; })) {
    // No line starts after the first stretch (a long last line): nothing to share,
    // and no need to count the lines first.
    RelinkInOrder(changed, changedBytes);
    return;
  }
  std::vector<RelinkRun> runs(threads);
  for (std::size_t k = 0; k < threads; ++k) {
    runs[k].begin = starts[k];
    runs[k].end = k + 1 < threads ? starts[k + 1] : end;
  }
  RunSideBySide(threads, [&runs](std::size_t k) {
    Lines lines(runs[k].begin, runs[k].end, '\0');
    for (std::string_view line; lines.Next(line);) ++runs[k].count;
    runs[k].endOfText = lines.EndOfText();
  });

  // Where each stretch's lines go, and which old node its first line takes over.
  const auto oldCount = static_cast<std::size_t>(count_);
  const auto step = static_cast<std::size_t>(indexStep_);
  auto oldNodeAt = [&](std::size_t position) {
    std::size_t at = 0;
    PSLItem node = first_;
    if (const std::size_t entry = position / step; entry > 0 && entry <= posIndex_.size()) {
      node = posIndex_[entry - 1];
      at = entry * step;
    }
    for (; at < position; ++at) node = node->Next;
    return node;
  };
  std::size_t total = 0, used = 0;
  while (used < threads) {
    RelinkRun& run = runs[used++];
    run.base = total;
    if (total < oldCount) run.reuse = oldNodeAt(total);
    total += run.count;
    if (run.endOfText) break;
  }
  if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("String list is full");
  runs.resize(used);

  // Each stretch notes its changed nodes in a slice of its own of one array, which is
  // closed up afterwards: no array per stretch, and no copy of them all.
  changed.resize(total);
  for (RelinkRun& run : runs) run.changed = changed.data() + run.base;
  const std::int32_t indexStep = indexStep_;
  RunSideBySide(used, [&runs, oldCount, indexStep](std::size_t k) { RelinkRunNodes(runs[k], oldCount, indexStep); });

  first_ = last_ = nullptr;
  count_ = 0;
  posIndex_.clear();
  for (RelinkRun& run : runs)
    if (run.error) std::rethrow_exception(run.error);
  std::size_t closed = 0;  // changed nodes moved to the front so far
  for (RelinkRun& run : runs) {
    nodeBlocks_.reserve(nodeBlocks_.size() + run.blocks.size());
    for (auto& block : run.blocks) nodeBlocks_.push_back(std::move(block));
    if (!run.blocks.empty()) blockCapacity_ = blockUsed_ = kRunBlock;  // later nodes: a block of their own
    if (run.first) {
      run.first->Prev = last_;
      (last_ ? last_->Next : first_) = run.first;
      last_ = run.last;
    }
    count_ += static_cast<std::int32_t>(run.count);
    posIndex_.insert(posIndex_.end(), run.indexed.begin(), run.indexed.end());
    if (closed != run.base)
      std::copy(run.changed, run.changed + run.changedCount, changed.begin() + static_cast<std::ptrdiff_t>(closed));
    closed += run.changedCount;
    changedBytes += run.changedBytes;
  }
  changed.resize(closed);
}

// SetText for a small text, or one that begins with NUL: line by line.
void TRyStrList::RelinkInOrder(std::vector<PSLItem>& changed, std::size_t& changedBytes) {
  PSLItem reuse = first_;
  first_ = last_ = nullptr;
  count_ = 0;
  posIndex_.clear();
  const char* p = wholeText_.data();
  const char* const end = p + wholeText_.size();
  for (;;) {
    const char* stop = FindLineEnd(p, end, '\0');
    const std::string_view line(p, static_cast<std::size_t>(stop - p));
    PSLItem node = reuse;
    bool same = false;
    if (node) {
      reuse = node->Next;
      same = node->Str == line;
    } else {
      node = NewNode();
    }
    Link(node, line);
    if (!same) {
      changed.push_back(node);
      changedBytes += line.size() + 1;
    }
    p = stop;
    if (p < end && *p == kCR) ++p;
    if (p < end && *p == kLF) ++p;
    if (p >= end || *p == '\0') break;
  }
}

void TRyStrList::SetText(std::string_view text) { SetText(std::string(text)); }

void TRyStrList::SetText(std::string&& text) {
  if (text.empty()) {
    Clear();
    return;
  }
  // The old nodes are taken over in order, one per new line. Where a node's old text
  // equals its new line, its hashes are already right: only changed lines are hashed.
  // A load's hashing may go on meanwhile, since it touches nothing but hashes; an
  // earlier SetText's must end first, since it reads the texts that change here.
  if (rehashing_) {
    WaitForHashes();
    hashing_.clear();
    rehashing_ = false;
  }
  auto owned = std::make_shared<std::string>(std::move(text));
  // The new text is the storage from here on, so that should the list stop growing
  // half way, the items it holds still point into live bytes; the old storage, which
  // the old texts point into, lives until the end.
  std::vector<std::shared_ptr<const char>> oldStorage{std::shared_ptr<const char>(owned, owned->data())};
  oldStorage.swap(storage_);
  wholeText_ = *owned;
  chunk_ = nullptr;
  chunkFree_ = 0;
  std::vector<PSLItem> changed;
  std::size_t changedBytes = 0;
  // A text that begins with NUL still gives one empty item; the stretches would give none.
  try {
    if (const std::size_t threads = WorkerCount(owned->size()); threads > 1 && owned->front() != '\0')
      RelinkInStretches(threads, changed, changedBytes);
    else
      RelinkInOrder(changed, changedBytes);
  } catch (...) {
    Clear();  // a list half taken over is none: it is left empty
    throw;
  }
  if (WorkerCount(changedBytes, kParallelHashBytes) == 1) {
    WaitForHashes();  // a load's hashing must not write over the new hashes
    hashing_.clear();
    HashItems(changed, changedBytes);
    return;
  }
  // Many changed bytes are hashed beside whatever the caller does next. The new hashes
  // go into the nodes only once a load's hashing, which may still write old ones into
  // the same nodes, has ended; until then they are kept aside.
  auto job = std::make_shared<RehashJob>(RehashJob{std::move(changed), changedBytes, hashing_});
  std::shared_future<void> done = StartBeside([job] { job->Run(); });
  // Without a thread the job ran here, and there is nothing to wait for.
  if (done.valid()) hashing_.push_back(std::move(done));
  rehashing_ = true;
}

}  // namespace ryl
