// String list: a doubly linked list of lines with per-item hashes, a position index and text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ryl {

/// value := (value * 31) xor byte over all bytes, modulo 2^32; 0 for no bytes.
std::uint32_t Hash31(const void* data, std::size_t size);

/// The published xxHash32 (XXH32) of the bytes with the given seed.
std::uint32_t XxHash32(const void* data, std::size_t size, std::uint32_t seed);

/// The four hashes every item carries: of its text and of its upper-cased text.
struct TSLHashes {
  std::uint32_t SimpleHash = 0;
  std::uint32_t SimpleHashCI = 0;
  std::uint32_t XxHash = 0;
  std::uint32_t XxHashCI = 0;
};

/// One node of the list; a default-made node is a reset one. The text lives in storage
/// that the list owns, as long as the node is in the list.
struct TSLItem {
  TSLHashes Hashes;
  std::string_view Str;
  std::int32_t ItemIndex = -1;
  TSLItem* Next = nullptr;
  TSLItem* Prev = nullptr;
};
using PSLItem = TSLItem*;

/// A list of 8-bit strings that owns its nodes; texts are bytes, never converted.
class TRyStrList {
 public:
  TRyStrList();
  ~TRyStrList();
  TRyStrList(const TRyStrList&) = delete;
  TRyStrList& operator=(const TRyStrList&) = delete;

  /// Empties the list and gives `IndexStep` and `LineBreak` their initial values.
  void Init();
  /// Frees all nodes.
  void Clear();
  /// Appends the text as the new last item and returns its node.
  PSLItem Add(std::string_view text);

  /// Replaces the items by the lines of the file (CR LF, LF or CR end a line; byte 26 ends the file).
  void LoadFromFile(const std::string& fileName);
  /// Writes every item followed by CR LF, creating or truncating the file.
  void SaveToFile(const std::string& fileName) const;

  /// The items joined with `LineBreak`.
  std::string GetText() const;
  /// Replaces the items by the lines of the text (CR LF, LF or CR end a line; NUL ends the text).
  void SetText(std::string_view text);
  /// The same, keeping the text itself as the items' storage instead of a copy. Items
  /// whose text is unchanged at their place keep their hashes.
  void SetText(std::string&& text);
  void SetText(const char* text) { SetText(std::string_view(text)); }

  PSLItem First() const {
    WaitForHashes();
    return first_;
  }
  PSLItem Last() const {
    WaitForHashes();
    return last_;
  }
  std::int32_t Count() const { return count_; }
  const std::vector<PSLItem>& PosIndex() const {
    WaitForHashes();
    return posIndex_;
  }
  /// A large list's hashes may still be computed after LoadFromFile or SetText has
  /// returned; this waits for them. Every operation that hands out items waits itself.
  void WaitForHashes() const;
  std::int32_t IndexStep() const { return indexStep_; }
  const std::string& LineBreak() const { return lineBreak_; }
  void SetLineBreak(std::string lineBreak) { lineBreak_ = std::move(lineBreak); }

 private:

  void AddToPosIndex(PSLItem item) { posIndex_.push_back(item); }
  PSLItem NewNode();
  void Link(PSLItem node, std::string_view stored);
  std::string_view Store(std::string_view text);
  void ParseFileText(const char* data, std::size_t size);
  void RelinkInOrder(std::vector<PSLItem>& changed, std::size_t& changedBytes);
  void RelinkInStretches(std::size_t threads, std::vector<PSLItem>& changed, std::size_t& changedBytes);

  std::string lineBreak_;
  PSLItem first_ = nullptr;
  PSLItem last_ = nullptr;
  std::int32_t count_ = 0;
  std::vector<PSLItem> posIndex_;
  std::int32_t indexStep_ = 250;

  // Nodes come from blocks that double in size, so a small list stays small and a
  // large one costs few allocations; a node never moves.
  std::vector<std::unique_ptr<TSLItem[]>> nodeBlocks_;
  std::size_t blockCapacity_ = 0;
  std::size_t blockUsed_ = 0;
  // The bytes the items' texts point into: a file read whole, a whole text, and
  // chunks of added texts, of which the last one still has room.
  std::vector<std::shared_ptr<const char>> storage_;
  std::string* chunk_ = nullptr;
  std::size_t chunkFree_ = 0;
  // The one text or file that all items point into, while storage holds nothing else.
  std::string_view wholeText_;
  // Threads that still hash items; they write nothing but the items' hashes. With
  // `rehashing_`, one of them hashes lines that SetText changed and reads their texts.
  std::vector<std::shared_future<void>> hashing_;
  bool rehashing_ = false;
};

}  // namespace ryl
