// Small writes gathered into blocks: the pipeline's stages, the template's output, the save.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ryl {

/// What a block of text holds, read or written. On 100 MB of ordinary lines, against
/// 901c9c0 on one processor: 1.10 with it, 1.31 with 64 KiB (more reads and writes), 1.01
/// with 1 MiB, which peaks at 9.2 MB on dense lines where 128 KiB takes 2.3 MB.
inline constexpr std::size_t kTextBlock = std::size_t{128} * 1024;

/// Pieces shorter than `Direct` gathered into whole blocks of kTextBlock, each handed on
/// as it fills; a longer one goes on as it stands. A file's writer gathers all shorter
/// than a block (WriteGather): pieces of 130,4xx bytes cost 1.27 times the system time.
template <std::size_t Direct>
class TextGather {
 public:
  // Inlined: a stage emits a few pieces for every line, and a call for each costs more
  // than the copy.
  template <typename Next>
  [[gnu::always_inline]] void Emit(std::string_view piece, Next&& next) {
    if (piece.size() >= Direct) {
      Flush(next);
      next(piece);
      return;
    }
    if (buffer_.size() + piece.size() >= kTextBlock) return Fill(piece, next);
    buffer_.append(piece);
  }
  template <typename Next>
  void Flush(Next&& next) {
    if (buffer_.empty()) return;
    next(std::string_view(buffer_));
    buffer_.clear();
  }
  /// Drops what was gathered.
  void Clear() { buffer_.clear(); }

 private:
  // The block filled up with the first bytes of `piece` and handed on; the rest begins
  // the next one.
  template <typename Next>
  void Fill(std::string_view piece, Next& next) {
    const std::size_t room = kTextBlock - buffer_.size();
    buffer_.append(piece.substr(0, room));
    Flush(next);
    buffer_.append(piece.substr(room));
  }

  std::string buffer_;  // grows as the bytes come: a small text touches no more memory than it needs
};

/// What a writer of a file gathers: every piece shorter than a block.
using WriteGather = TextGather<kTextBlock>;

}  // namespace ryl
