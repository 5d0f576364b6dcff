// Fuzz target: ReplaceEach, its one scan against each pair in turn, on texts and values
// that hold placeholders and pieces of them (the dictionary gives the pieces).
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "FuzzCheck.h"
#include "OneScanReplace.h"
#include "ryl/Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ryl::TReplacement;
  FuzzedDataProvider in(data, size);
  const bool ignoreCase = in.ConsumeBool();
  // The generator's own four, or parts of the input's own choosing.
  const bool placeholders = in.ConsumeBool();
  std::array<std::string, 4> oldParts = {"<DESCRIPTION>", "<LIBPREFIX>", "<LIBSUFFIX>", "<LIBVERSION>"};
  if (!placeholders)
    for (std::string& part : oldParts) part = in.ConsumeRandomLengthString(12);
  std::array<std::string, 4> values;
  for (std::string& value : values) value = in.ConsumeRandomLengthString(16);
  const std::string text = in.ConsumeRemainingBytesAsString();
  std::array<TReplacement, 4> pairs;
  for (std::size_t k = 0; k < pairs.size(); ++k) pairs[k] = {oldParts[k], values[k]};

  std::string expected = text;
  for (const TReplacement& pair : pairs)
    expected = ryl::ReplaceAll(std::move(expected), pair.oldPart, pair.newPart, ignoreCase);
  // Built anew, and where the text stands (with room to grow): the same bytes.
  std::string scanned = text, roomy = text;
  roomy.reserve(2 * text.size() + 64);
  if (ryl::ReplaceEachInOneScan(scanned, pairs, ignoreCase)) {
    FUZZ_CHECK(scanned == expected);
    FUZZ_CHECK(ryl::ReplaceEachInOneScan(roomy, pairs, ignoreCase) && roomy == expected);
  } else {
    FUZZ_CHECK(scanned == text);
  }
  FUZZ_CHECK(ryl::ReplaceEach(std::string(text), pairs, ignoreCase) == expected);
  return 0;
}
