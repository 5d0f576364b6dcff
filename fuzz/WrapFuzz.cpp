// Fuzz target: WrapIndentedText.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzCheck.h"
#include "ryl/CmdLineParser.h"

namespace {

std::string NonBlank(const std::string& s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > 32) out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int maxLen = in.ConsumeIntegralInRange(-5, 150);
  const int indent = in.ConsumeIntegralInRange(-5, 150);
  const bool indentFirst = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();
  const std::string wrapped = ryl::WrapIndentedText(text, maxLen, indent, indentFirst, ' ', "\r\n");

  // Wrapping moves and trims blanks; it never loses or adds anything else.
  FUZZ_CHECK(NonBlank(wrapped) == NonBlank(text));
  if (static_cast<int>(text.size()) <= indent || maxLen <= 0) return 0;
  FUZZ_CHECK(wrapped.empty() || static_cast<unsigned char>(wrapped.back()) > 32);
  // A negative indentation widens the continuation lines by as much; below 1 the
  // rest of the text stays on one line.
  if (indent < 0 || maxLen - indent < 1) return 0;
  // Every line fits the width.
  std::size_t start = 0;
  while (start <= wrapped.size()) {
    std::size_t end = wrapped.find("\r\n", start);
    if (end == std::string::npos) end = wrapped.size();
    FUZZ_CHECK(end - start <= static_cast<std::size_t>(maxLen));
    start = end + 2;
  }
  return 0;
}
