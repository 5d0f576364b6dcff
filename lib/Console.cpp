// Console output: buffered writes to standard output with CR LF line ends.
#include "Console.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "Errors.h"
#include "platform/Platform.h"

namespace ryl {

namespace {

constexpr std::size_t kFlushThreshold = 64 * 1024;

struct OutputState {
  std::string buffer;
  bool failed = false;
  bool terminal = platform::StdoutIsTerminal();
  TConOutputSink sink;
};

OutputState& Output() {
  static OutputState state;
  return state;
}

}  // namespace

bool ConOutputFailed() { return Output().failed; }

void ConSetOutputSink(TConOutputSink sink, bool flushEveryWrite) {
  OutputState& out = Output();
  out.buffer.clear();
  out.failed = false;
  out.terminal = sink ? flushEveryWrite : platform::StdoutIsTerminal();
  out.sink = std::move(sink);
}

void ConFlush() {
  OutputState& out = Output();
  if (out.failed || out.buffer.empty()) {
    out.buffer.clear();
    return;
  }
  errno = 0;
  bool ok = out.sink ? out.sink(out.buffer) : platform::WriteStdout(out.buffer.data(), out.buffer.size());
  int error = errno;
  out.buffer.clear();
  if (!ok) {
    // Report once; from now on output is dropped so that the error path that
    // reports this failure cannot fail again and again.
    out.failed = true;
    throw EInOutError(std::string("Cannot write to standard output: ") +
                      (error != 0 ? std::strerror(error) : "the write failed"));
  }
}

namespace {

// Buffers the text and its line end together, so a terminal gets them in one write.
void Append(std::string_view text, std::string_view lineEnd) {
  OutputState& out = Output();
  if (out.failed) return;
  out.buffer.append(text);
  out.buffer.append(lineEnd);
  if (out.terminal || out.buffer.size() >= kFlushThreshold) ConFlush();
}

}  // namespace

void ConWriteStr(std::string_view text) { Append(text, {}); }

void ConWriteStrLn(std::string_view text) { Append(text, ConLineEnd); }

void ConWrite(std::string_view text, TConsoleColor, TConsoleColor) { ConWriteStr(text); }

void ConWriteLn(std::string_view text, TConsoleColor fg, TConsoleColor bg) {
  ConWrite(text, fg, bg);
  ConWriteStr(ConLineEnd);
}

}  // namespace ryl
