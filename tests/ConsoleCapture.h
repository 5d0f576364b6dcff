// Test helper: collects what the console unit writes instead of sending it to standard output.
#pragma once

#include <string>

#include "Console.h"

namespace ryl::test {

/// While it lives, every byte written through the console unit lands in `Text`.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(bool flushEveryWrite = false) {
    ConSetOutputSink(
        [this](std::string_view bytes) {
          if (failWrites) return false;
          text_.append(bytes);
          ++writes_;
          return true;
        },
        flushEveryWrite);
  }
  ~ConsoleCapture() { ConSetOutputSink(nullptr, false); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  /// Everything written so far, buffered bytes included.
  const std::string& Text() {
    ConFlush();
    return text_;
  }
  /// How many times bytes were handed over.
  int Writes() const { return writes_; }

  bool failWrites = false;

 private:
  std::string text_;
  int writes_ = 0;
};

}  // namespace ryl::test
