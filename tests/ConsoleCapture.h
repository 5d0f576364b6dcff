// Test helper: collects what the console unit writes instead of sending it to standard output.
#pragma once

#include <string>

#include "ryl/Console.h"

namespace ryl::test {

/// While it lives, every byte written through the console unit lands in `Text`.
/// A capture made with colours counts as a console and receives ANSI sequences.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(TConSinkOptions options = {}) {
    ConSetOutputSink(
        [this](std::string_view bytes) {
          if (failWrites) return false;
          text_.append(bytes);
          ++writes_;
          return true;
        },
        options);
  }
  ~ConsoleCapture() { ConSetOutputSink(nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  /// Everything written so far, buffered bytes included.
  const std::string& Text() {
    ConFlush();
    return text_;
  }
  /// Everything written so far, then forgets it.
  std::string Take() {
    std::string all = Text();
    text_.clear();
    return all;
  }
  /// How many times bytes were handed over.
  int Writes() const { return writes_; }

  bool failWrites = false;

 private:
  std::string text_;
  int writes_ = 0;
};

/// The ANSI sequence that a colour terminal receives for one SGR code.
inline std::string Sgr(int code) { return "\x1b[" + std::to_string(code) + "m"; }
/// Back to the default colours.
inline const std::string R = Sgr(0);

/// A capture that behaves like a colour terminal.
inline TConSinkOptions ColorTerminal(std::uint16_t defaultAttributes = 0x07) { return {true, true, defaultAttributes}; }

}  // namespace ryl::test
