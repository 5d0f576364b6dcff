// The one line rule of the string list, for every path that cuts bytes into lines: a
// line is every byte up to the next CR or LF; after it one CR, and then one LF, are
// skipped. So CR LF, LF and a lone CR each end one line, and LF CR ends two.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ryl {

// The first CR, LF or `stop` byte in [p, end), or `end`.
inline const char* FindLineEnd(const char* p, const char* end, char stop) {
#if defined(__SSE2__)
  // Sixteen bytes compared at once: a scan that loads, joins and saves make whole.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), other = _mm_set1_epi8(stop);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, other));
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) return p + std::countr_zero(mask);
  }
#endif
  while (p < end && *p != '\r' && *p != '\n' && *p != stop) ++p;
  return p;
}

// The last CR or LF in [begin, p), or null.
inline const char* FindLastLineEnd(const char* begin, const char* p) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; p - begin >= 16; p -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)))
      return p - 16 + (31 - std::countl_zero(mask));
  }
#endif
  while (p > begin) {
    --p;
    if (*p == '\r' || *p == '\n') return p;
  }
  return nullptr;
}

// What the line ends of bytes are: where the bytes end for the lines (at a `stop` byte,
// or their end), and how many line ends are not CR LF. With none, the lines joined by
// CR LF are the bytes up to there, less one CR LF at their very end.
struct LineEnds {
  std::size_t end = 0;
  std::size_t lone = 0;
};

inline LineEnds CountLineEnds(std::string_view bytes, char stop) {
  const char* const begin = bytes.data();
  const void* const stopAt = std::memchr(begin, stop, bytes.size());
  const std::size_t end = stopAt ? static_cast<std::size_t>(static_cast<const char*>(stopAt) - begin) : bytes.size();
  // Every CR and LF is a line end but where an LF follows a CR: the two are one. The
  // bytes are counted sixteen at a time, in byte-wide counters summed before they wrap.
  std::size_t ends = 0, pairs = 0, at = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  const auto sum = [&](__m128i counts) {
    const __m128i halves = _mm_sad_epu8(counts, zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
  };
  // Each block looks at the byte after it too: one more must be there.
  while (end - at > 16) {
    __m128i endCounts = zero, pairCounts = zero;
    for (int k = 0; k < 255 && end - at > 16; ++k, at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at + 1));
      const __m128i isCr = _mm_cmpeq_epi8(v, cr);
      endCounts = _mm_sub_epi8(endCounts, _mm_or_si128(isCr, _mm_cmpeq_epi8(v, lf)));
      pairCounts = _mm_sub_epi8(pairCounts, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf)));
    }
    ends += sum(endCounts);
    pairs += sum(pairCounts);
  }
#endif
  for (; at < end; ++at) {
    if (begin[at] != '\r' && begin[at] != '\n') continue;
    ++ends;
    if (begin[at] == '\r' && at + 1 < end && begin[at + 1] == '\n') ++pairs;
  }
  return {end, ends - 2 * pairs};
}

// Reads lines off bytes from the front. A `stop` byte ends the bytes where it stands
// (NUL ends a text, byte 26 a file), also inside a line; the end is tested before each
// line, so bytes that end with a line end have no empty last line.
class LineReader {
 public:
  LineReader(std::string_view bytes, char stop) : p_(bytes.data()), end_(bytes.data() + bytes.size()), stop_(stop) {}

  bool AtEnd() const { return p_ == end_ || *p_ == stop_; }

  /// The next line, its line end skipped.
  std::string_view Next() {
    const char* const e = FindLineEnd(p_, end_, stop_);
    const std::string_view line(p_, static_cast<std::size_t>(e - p_));
    p_ = e;
    if (p_ < end_ && *p_ == '\r') ++p_;
    if (p_ < end_ && *p_ == '\n') ++p_;
    return line;
  }

 private:
  const char* p_;
  const char* end_;
  char stop_;
};

}  // namespace ryl
