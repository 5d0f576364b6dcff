// The line rule of the string list: a line is every byte up to the next CR or LF; after
// it one CR, and then one LF, are skipped. So CR LF, LF and a lone CR each end one line,
// and LF CR ends two. (The template's pipeline applies it to a stream: TextPipeline.h.)
#pragma once

#include <bit>
#include <cstddef>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ryl {

// The first CR, LF or `stop` byte in [p, end), or `end`.
inline const char* FindLineEnd(const char* p, const char* end, char stop) {
#if defined(__SSE2__)
  // Sixteen bytes compared at once: a scan that the load and the line stages make whole.
  // A byte at a time, one 50 MB line takes 1.53 times as long, 100 MB of ordinary lines
  // 1.39 times (bench/ablate.py, plain-line-scan, one processor).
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
