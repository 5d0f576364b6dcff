// Fuzz target: the template's pipeline of stages, fed its bytes in pieces the input
// chooses, against a plain reference of its own (tests/PlainText.h), which shares
// neither the line rule nor the finder with it. Texts and values hold placeholders, pieces
// of them, line ends, byte 26 and NUL (the dictionary gives the pieces).
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "PlainText.h"
#include "TextPipeline.h"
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
  std::vector<std::size_t> cuts(in.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::size_t& cut : cuts) cut = in.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::string text = in.ConsumeRemainingBytesAsString();
  std::array<TReplacement, 4> pairs;
  for (std::size_t k = 0; k < pairs.size(); ++k) pairs[k] = {oldParts[k], values[k]};

  std::string made;
  auto sink = [&](std::string_view bytes) { made += bytes; };
  ryl::TextPipeline pipeline(pairs, ignoreCase, ryl::ByteSink(sink));
  std::size_t at = 0;
  for (std::size_t k = 0; at < text.size(); ++k) {
    const std::size_t piece = cuts.empty() ? text.size() : std::min(text.size() - at, 1 + cuts[k % cuts.size()]);
    pipeline.Put(std::string_view(text).substr(at, piece));
    at += piece;
  }
  pipeline.End();
  FUZZ_CHECK(made == ryl::test::PlainOutput(text, pairs, ignoreCase));
  return 0;
}
