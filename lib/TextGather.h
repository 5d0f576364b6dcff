// Small writes gathered into blocks: the pipeline's stages, the template's output, the save.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace ryl {

/// What a block of text holds, read or written. On 100 MB of ordinary lines, against
/// 901c9c0 on one processor: 1.10 with it, 1.31 with 64 KiB (more reads and writes), 1.01
/// with 1 MiB, which peaks at 9.2 MB on dense lines where 128 KiB takes 2.3 MB.
inline constexpr std::size_t kTextBlock = std::size_t{128} * 1024;

/// Bytes gathered for one block: the buffer grows as they come, up to kTextBlock, so that
/// a small text touches no more memory than it needs. A std::string in its place costs 2
/// to 3 percent more instructions (20 MB of ordinary lines 74.9 M against 72.9 M).
class BlockBuffer {
 public:
  std::size_t Size() const { return size_; }
  std::string_view View() const { return {data_.get(), size_}; }
  void Clear() { size_ = 0; }
  /// Appends `piece`; Size() + piece.size() is at most kTextBlock.
  void Append(std::string_view piece) {
    if (piece.empty()) return;  // nothing to copy, perhaps into no buffer yet
    if (size_ + piece.size() > capacity_) Grow(size_ + piece.size());
    std::memcpy(data_.get() + size_, piece.data(), piece.size());
    size_ += piece.size();
  }

 private:
  void Grow(std::size_t needed) {
    std::size_t capacity = std::max<std::size_t>(capacity_, 4096);
    while (capacity < needed) capacity *= 2;
    auto grown = std::make_unique_for_overwrite<char[]>(std::min(capacity, kTextBlock));
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = std::min(capacity, kTextBlock);
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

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
    if (buffer_.Size() + piece.size() >= kTextBlock) return Fill(piece, next);
    buffer_.Append(piece);
  }
  template <typename Next>
  void Flush(Next&& next) {
    if (buffer_.Size() == 0) return;
    next(buffer_.View());
    buffer_.Clear();
  }
  /// Drops what was gathered.
  void Clear() { buffer_.Clear(); }

 private:
  // The block filled up with the first bytes of `piece` and handed on; the rest begins
  // the next one.
  template <typename Next>
  void Fill(std::string_view piece, Next& next) {
    const std::size_t room = kTextBlock - buffer_.Size();
    buffer_.Append(piece.substr(0, room));
    Flush(next);
    buffer_.Append(piece.substr(room));
  }

  BlockBuffer buffer_;
};

/// What a writer of a file gathers: every piece shorter than a block.
using WriteGather = TextGather<kTextBlock>;

}  // namespace ryl
