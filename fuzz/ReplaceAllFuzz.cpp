// Fuzz target: ReplaceAll, with and without regard to letter case.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzCheck.h"
#include "ryl/Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ryl::ReplaceAll;
  using ryl::UpperCase8;
  FuzzedDataProvider in(data, size);
  const std::string oldPart = in.ConsumeRandomLengthString(16);
  const std::string newPart = in.ConsumeRandomLengthString(16);
  const std::string text = in.ConsumeRemainingBytesAsString();

  if (oldPart.empty() || text.find(oldPart) == std::string::npos)
    FUZZ_CHECK(ReplaceAll(text, oldPart, newPart, false) == text);
  FUZZ_CHECK(ReplaceAll(text, oldPart, oldPart, false) == text);

  // In place, with or without room to grow, the result is the same as from a copy.
  for (bool ignoreCase : {false, true}) {
    const std::string expected = ReplaceAll(std::string_view(text), oldPart, newPart, ignoreCase);
    std::string roomy = text;
    roomy.reserve(2 * text.size() + 64);
    FUZZ_CHECK(ReplaceAll(std::move(roomy), oldPart, newPart, ignoreCase) == expected);
  }

  // Matching ignores case by comparing upper-cased copies, byte for byte.
  FUZZ_CHECK(UpperCase8(ReplaceAll(text, oldPart, newPart, true)) ==
             ReplaceAll(UpperCase8(text), UpperCase8(oldPart), UpperCase8(newPart), false));

  // Replacing by a byte that occurs nowhere else, then back, restores the text.
  for (int b = 0; b < 256; ++b) {
    const char mark = static_cast<char>(b);
    if (text.find(mark) != std::string::npos || oldPart.find(mark) != std::string::npos) continue;
    const std::string marked = ReplaceAll(text, oldPart, std::string(1, mark), false);
    FUZZ_CHECK(ReplaceAll(marked, std::string(1, mark), oldPart, false) == text);
    break;
  }
  return 0;
}
