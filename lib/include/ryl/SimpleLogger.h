// Simple logger: an in-memory store of log entries that the console application owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Strings.h"

namespace ryl {

/// A free tag that a program can attach to an entry.
struct TLogTag {
  std::int32_t IntValue = 0;
  std::string StrValue;
  double FloatValue = 0;
  std::uint8_t ByteValue = 0;
};

/// One log entry; a default-made entry is a reset one.
struct TLogItem {
  std::int32_t Id = -1;
  std::uint8_t Level = 0;
  std::uint8_t Kind = 0;
  double Time = 0;
  std::string Text;
  std::string Source;
  std::uint8_t Fg = 0;
  std::uint8_t Bg = 0;
  TLogTag Tag;
};
using TLogList = std::vector<TLogItem>;

/// Keeps log entries in the order they were added.
class TRySimpleLogger {
 public:
  TRySimpleLogger() = default;
  ~TRySimpleLogger() { Clear(); }
  TRySimpleLogger(const TRySimpleLogger&) = delete;
  TRySimpleLogger& operator=(const TRySimpleLogger&) = delete;

  /// Appends an entry.
  void Add(TLogItem item) { Items.push_back(std::move(item)); }
  /// Empties the list.
  void Clear() { Items.clear(); }

  TLogList Items;
  std::string LineBreak{ENDL};
};

}  // namespace ryl
