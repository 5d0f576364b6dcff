// String functions of the library: splitting, trimming, removing and replacing in 8-bit text.
#include "ryl/Strings.h"

#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Parallel.h"
#include "platform/Platform.h"

namespace ryl {

std::string Trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string TrimLeft(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  return std::string(text.substr(begin));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string UpperCaseAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

void UpperCase8InPlace(char* data, std::size_t size) {
  const unsigned char* table = platform::UpperCaseTable();
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>(table[static_cast<unsigned char>(data[i])]);
}

std::string UpperCase8(std::string_view text) {
  std::string result(text);
  UpperCase8InPlace(result.data(), result.size());
  return result;
}

void SplitStr(std::string_view text, TStringArray& parts, std::string_view delimiter) {
  parts.clear();
  if (text.empty()) return;
  std::string_view rest = text;
  if (!delimiter.empty()) {
    for (std::size_t x = rest.find(delimiter); x != std::string_view::npos; x = rest.find(delimiter)) {
      parts.emplace_back(rest.substr(0, x));
      rest.remove_prefix(x + delimiter.size());
    }
  }
  if (!rest.empty()) parts.emplace_back(rest);
}

std::string TrimUp(std::string_view text) { return Trim(UpperCaseAscii(text)); }

std::string RemoveChars(std::string_view text, std::string_view chars, bool ignoreCase) {
  std::string result(text);
  for (char c : chars) result = RemoveAll(result, std::string_view(&c, 1), ignoreCase);
  return result;
}

std::string RemoveAll(std::string_view text, std::string_view part, bool ignoreCase) {
  return ReplaceAll(text, part, {}, ignoreCase);
}

namespace {

// Finds the occurrences of a part in a text, left to right, without regard to case
// where asked. Without case, a byte of the part that nothing but itself upper-cases to
// (such as "<") is looked for with memchr and the rest compared through the table;
// only a part made of letters alone needs an upper-cased copy of the text.
class PartFinder {
 public:
  PartFinder(std::string_view text, std::string_view part, bool ignoreCase)
      : text_(text), part_(part), ignoreCase_(ignoreCase) {
    if (!ignoreCase_) return;
    table_ = platform::UpperCaseTable();
    upperPart_ = UpperCase8(part);
    part_ = upperPart_;
    const std::uint8_t* preimages = PreimageCounts();
    for (std::size_t k = 0; k < part_.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(part_[k]);
      if (preimages[c] == 1 && table_[c] == c) {
        anchor_ = k;
        return;
      }
    }
    upperText_ = UpperCase8(text);
    text_ = upperText_;
    ignoreCase_ = false;  // the copy is matched as it is
  }

  /// The position of the first occurrence that starts at or after `from` and before
  /// `limit`, or npos.
  std::size_t Next(std::size_t from, std::size_t limit = std::string_view::npos) const {
    const std::size_t n = part_.size();
    if (text_.size() < n) return std::string_view::npos;
    limit = std::min(limit, text_.size() - n + 1);
    if (from >= limit) return std::string_view::npos;
    if (!ignoreCase_) return text_.substr(0, limit + n - 1).find(part_, from);
    const char anchor = part_[anchor_];
    const char* const base = text_.data();
    // Where the anchor byte may stand: from the first start to the last one.
    std::size_t at = from + anchor_;
    const std::size_t end = limit + anchor_;
#if defined(__SSE2__)
    // Where candidates are dense, as in a template full of placeholders, a library
    // call for each would cost more than the search: near candidates are looked for
    // sixteen bytes at a time, inline, and only a stretch without any is left to memchr.
    const __m128i anchors = _mm_set1_epi8(anchor);
    constexpr int kQuietBlocks = 16; // blocks without a candidate before memchr takes over
    while (end - at >= 16) {
      int quiet = 0;
      for (; end - at >= 16 && quiet < kQuietBlocks; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, anchors)));
        quiet = mask == 0 ? quiet + 1 : 0;
        for (; mask != 0; mask &= mask - 1) {
          const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(mask)) - anchor_;
          if (MatchesAt(start)) return start;
        }
      }
      if (end - at < 16) break;
      const void* hit = std::memchr(base + at, anchor, end - at);
      if (!hit) return std::string_view::npos;
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    }
#endif
    while (at < end) {
      const void* hit = std::memchr(base + at, anchor, end - at);
      if (!hit) return std::string_view::npos;
      const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(hit) - base) - anchor_;
      if (MatchesAt(start)) return start;
      at = start + anchor_ + 1;
    }
    return std::string_view::npos;
  }

 private:
  bool MatchesAt(std::size_t start) const {
    // The last byte first: where the part's neighbours in the text begin alike, as
    // placeholders do, it tells most of them apart at once.
    const std::size_t last = part_.size() - 1;
    if (table_[static_cast<unsigned char>(text_[start + last])] != static_cast<unsigned char>(part_[last])) return false;
    for (std::size_t i = 0; i < last; ++i)
      if (table_[static_cast<unsigned char>(text_[start + i])] != static_cast<unsigned char>(part_[i])) return false;
    return true;
  }

  // How many bytes upper-case to each byte value.
  static const std::uint8_t* PreimageCounts() {
    static const auto counts = [] {
      std::array<std::uint8_t, 256> c{};
      const unsigned char* table = platform::UpperCaseTable();
      for (int b = 0; b < 256; ++b) ++c[table[b]];
      return c;
    }();
    return counts.data();
  }

  std::string_view text_;
  std::string_view part_;
  bool ignoreCase_;
  const unsigned char* table_ = nullptr;
  std::size_t anchor_ = 0;
  std::string upperPart_;
  std::string upperText_;
};

// The hits of a long text's search that start in one piece of it, and the bytes the
// piece spans: from its start, or from the end of a hit of the piece before that
// reaches into it, to where the next piece begins.
struct Piece {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::size_t> hits;
  std::exception_ptr error;
};

// The hits that a search from left to right takes, each after the end of the one
// before, found by threads side by side, each in its own piece of the text and from
// the piece's beginning. Joined in order, those are the whole search's hits, except
// where a piece's first hit overlaps the last one before it (only a part that can
// overlap itself, such as "aa", does that): such a piece is searched again, from
// where that hit ends.
std::vector<Piece> SearchSideBySide(const PartFinder& finder, std::size_t textSize, std::size_t n,
                                    std::size_t threads) {
  const auto search = [&finder, n](Piece& piece, std::size_t from, std::size_t limit) {
    piece.hits.clear();
    for (std::size_t hit = finder.Next(from, limit); hit != std::string_view::npos; hit = finder.Next(hit + n, limit))
      piece.hits.push_back(hit);
  };
  const std::size_t share = textSize / threads + 1;
  std::vector<Piece> pieces(threads);
  RunSideBySide(threads, [&](std::size_t k) {
    try {
      search(pieces[k], k * share, (k + 1) * share);
    } catch (...) {
      pieces[k].error = std::current_exception();
    }
  });
  std::size_t cursor = 0;  // where the last hit so far ends
  for (std::size_t k = 0; k < threads; ++k) {
    Piece& piece = pieces[k];
    if (piece.error) std::rethrow_exception(piece.error);
    piece.begin = std::max(k * share, cursor);
    if (!piece.hits.empty() && piece.hits.front() < cursor) search(piece, cursor, (k + 1) * share);
    if (!piece.hits.empty()) cursor = piece.hits.back() + n;
  }
  for (std::size_t k = 0; k < threads; ++k) pieces[k].end = k + 1 < threads ? pieces[k + 1].begin : textSize;
  return pieces;
}

// The hits in the order they are asked for: from the pieces, or, without them, searched
// one by one as they are asked for.
class HitList {
 public:
  HitList(const PartFinder& finder, std::size_t n, const std::vector<Piece>& pieces)
      : finder_(finder), n_(n), pieces_(pieces) {}

  /// The next hit, or npos after the last.
  std::size_t Next() {
    if (pieces_.empty()) {
      const std::size_t hit = finder_.Next(cursor_);
      if (hit != std::string_view::npos) cursor_ = hit + n_;
      return hit;
    }
    for (; piece_ < pieces_.size(); ++piece_, cursor_ = 0)
      if (cursor_ < pieces_[piece_].hits.size()) return pieces_[piece_].hits[cursor_++];
    return std::string_view::npos;
  }

 private:
  const PartFinder& finder_;
  const std::size_t n_;
  const std::vector<Piece>& pieces_;
  std::size_t piece_ = 0;
  std::size_t cursor_ = 0;  // where the last hit ends, or the next hit of the piece
};

// Edits a long text in place, a piece per thread, when the part's replacement keeps it
// within its storage; false, with the text untouched, where a growing text has no room.
// Each piece's output is shifted by what the pieces before it shrank or grew, so its
// first (or, growing, last) bytes land where the piece before (or after) still reads.
// Where that is little, those bytes are written aside and copied into place once every
// piece is done. Otherwise, rather than set aside much memory, a shrinking piece is
// first edited where it stands and then moved into place, and a growing one first
// moved to the start of its place and then edited there from its end; those moves are
// one copy each, made one after the other.
bool EditSideBySide(std::string& text, const std::vector<Piece>& pieces, std::size_t n, std::string_view newPart) {
  const std::size_t m = newPart.size(), count = pieces.size();
  std::vector<std::size_t> before(count + 1, 0);  // hits before each piece
  for (std::size_t k = 0; k < count; ++k) before[k + 1] = before[k] + pieces[k].hits.size();
  if (before[count] == 0) return true;  // nothing to replace
  const std::size_t oldSize = text.size();
  const std::size_t newSize = oldSize - before[count] * n + before[count] * m;
  const bool growing = m > n;
  if (growing && newSize > text.capacity()) return false;
  // Where each piece's output belongs, and how many of its bytes would be written aside.
  std::vector<std::size_t> out(count + 1), aside(count, 0);
  for (std::size_t k = 0; k <= count; ++k) {
    const std::size_t at = k < count ? pieces[k].begin : oldSize;
    out[k] = at - before[k] * n + before[k] * m;
  }
  std::size_t asideTotal = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t length = out[k + 1] - out[k];
    if (!growing)
      aside[k] = std::min(length, pieces[k].begin - out[k]);
    else if (k + 1 < count)
      aside[k] = std::min(length, out[k + 1] - pieces[k].end);
    asideTotal += aside[k];
  }
  const bool moved = asideTotal > oldSize / 16;
  std::vector<std::string> kept(count);
  if (!moved)
    for (std::size_t k = 0; k < count; ++k) kept[k].resize(aside[k]);
  text.resize(std::max(oldSize, newSize));
  char* const data = text.data();
  // Where each piece writes its output, and where it reads its input from.
  std::vector<std::size_t> to(out.begin(), out.end() - 1);
  std::vector<const char*> from(count, data);
  if (moved) {
    aside.assign(count, 0);
    if (!growing) {
      for (std::size_t k = 0; k < count; ++k) to[k] = pieces[k].begin;
    } else {
      for (std::size_t k = count; k-- > 0;) {
        std::memmove(data + out[k], data + pieces[k].begin, pieces[k].end - pieces[k].begin);
        from[k] = data + (out[k] - pieces[k].begin);
      }
    }
  }

  RunSideBySide(count, [&](std::size_t k) {
    const Piece& piece = pieces[k];
    const char* const in = from[k];
    char* const keep = kept[k].data();
    if (!growing) {
      // Left to right; the first aside[k] bytes of the output are kept aside.
      std::size_t written = 0, read = piece.begin;
      const auto put = [&](const char* bytes, std::size_t length) {
        const std::size_t first = std::min(length, aside[k] - std::min(aside[k], written));
        if (first > 0) std::memcpy(keep + written, bytes, first);
        char* const at = data + to[k] + written + first;
        if (length > first && at != bytes + first) std::memmove(at, bytes + first, length - first);
        written += length;
      };
      for (const std::size_t hit : piece.hits) {
        put(in + read, hit - read);
        put(newPart.data(), m);
        read = hit + n;
      }
      put(in + read, piece.end - read);
    } else {
      // Right to left; the last aside[k] bytes of the output are kept aside.
      const std::size_t length = out[k + 1] - out[k];
      std::size_t left = length, readEnd = piece.end;
      const auto put = [&](const char* bytes, std::size_t size) {
        left -= size;
        const std::size_t inPlace = std::min(size, std::max(left, length - aside[k]) - left);
        // The part kept aside first: the move in place may write over where it comes from.
        if (size > inPlace) std::memcpy(keep + (left + inPlace - (length - aside[k])), bytes + inPlace, size - inPlace);
        if (inPlace > 0 && data + to[k] + left != bytes) std::memmove(data + to[k] + left, bytes, inPlace);
      };
      for (std::size_t h = piece.hits.size(); h-- > 0;) {
        const std::size_t tail = piece.hits[h] + n;
        put(in + tail, readEnd - tail);
        put(newPart.data(), m);
        readEnd = piece.hits[h];
      }
      put(in + piece.begin, readEnd - piece.begin);
    }
  });
  if (moved && !growing) {
    for (std::size_t k = 0; k < count; ++k)
      if (to[k] != out[k]) std::memmove(data + out[k], data + to[k], out[k + 1] - out[k]);
  } else if (!moved) {
    RunSideBySide(count, [&](std::size_t k) {
      const std::size_t at = growing ? out[k + 1] - aside[k] : out[k];
      if (aside[k] > 0) std::memcpy(data + at, kept[k].data(), aside[k]);
    });
  }
  text.resize(newSize);
  return true;
}

}  // namespace

std::string ReplaceAll(std::string&& text, std::string_view oldPart, std::string_view newPart,
                       bool ignoreCase) {
  if (oldPart.empty() || oldPart.size() > text.size()) return std::move(text);
  // Upper-casing keeps every length, so a match found without case is at the same
  // place in the text itself.
  const PartFinder finder(text, oldPart, ignoreCase);
  const std::size_t n = oldPart.size();
  std::vector<Piece> pieces;
  if (const std::size_t threads = WorkerCount(text.size()); threads > 1) {
    pieces = SearchSideBySide(finder, text.size(), n, threads);
    if (EditSideBySide(text, pieces, n, newPart)) return std::move(text);
  }
  HitList hits(finder, n, pieces);
  std::size_t hit = hits.Next();
  if (hit == std::string_view::npos) return std::move(text);

  if (newPart.size() <= n) {
    // Shrinking or equal: in place, left to right. The write position never passes
    // the read position, so the text still to be searched is untouched.
    char* data = text.data();
    std::size_t read = 0, write = 0;
    do {
      std::memmove(data + write, data + read, hit - read);
      write += hit - read;
      if (!newPart.empty()) std::memcpy(data + write, newPart.data(), newPart.size());
      write += newPart.size();
      read = hit + n;
      hit = hits.Next();
    } while (hit != std::string_view::npos);
    std::memmove(data + write, data + read, text.size() - read);
    text.resize(write + text.size() - read);
    return std::move(text);
  }

  std::vector<std::size_t> starts;
  do {
    starts.push_back(hit);
    hit = hits.Next();
  } while (hit != std::string_view::npos);
  const std::size_t oldSize = text.size();
  const std::size_t newSize = oldSize + starts.size() * (newPart.size() - n);
  if (newSize <= text.capacity()) {
    // Growing, but the storage has room: right to left in place, each piece moved
    // before anything is written over it.
    text.resize(newSize);
    char* data = text.data();
    std::size_t readEnd = oldSize, writeEnd = newSize;
    for (std::size_t k = starts.size(); k-- > 0;) {
      const std::size_t tail = starts[k] + n;
      writeEnd -= readEnd - tail;
      std::memmove(data + writeEnd, data + tail, readEnd - tail);
      writeEnd -= newPart.size();
      std::memcpy(data + writeEnd, newPart.data(), newPart.size());
      readEnd = starts[k];
    }
    return std::move(text);
  }
  std::string result;
  result.reserve(text.size() + starts.size() * (newPart.size() - n));
  std::size_t read = 0;
  for (std::size_t at : starts) {
    result.append(text, read, at - read);
    result.append(newPart);
    read = at + n;
  }
  result.append(text, read);
  return result;
}

std::string ReplaceAll(std::string_view text, std::string_view oldPart, std::string_view newPart,
                       bool ignoreCase) {
  return ReplaceAll(std::string(text), oldPart, newPart, ignoreCase);
}

}  // namespace ryl
