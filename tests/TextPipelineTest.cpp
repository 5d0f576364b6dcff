// Tests of the template's pipeline of stages against a plain reference of their own
// (PlainText.h): lines split by a short loop, each pair replaced with std::string::find.
#include "TextPipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "PlainText.h"
#include "ryl/StrList.h"
#include "ryl/Strings.h"

namespace ryl {
namespace {

// What the pipeline must give, worked out without its line rule or its finder.
std::string Definition(std::string_view bytes, std::span<const TReplacement> pairs) {
  return test::PlainOutput(bytes, pairs, true);
}

// The pipeline fed `bytes` in pieces of the sizes given in turn (all at once for none).
std::string Piped(std::string_view bytes, std::span<const TReplacement> pairs, std::vector<std::size_t> pieces = {}) {
  std::string made;
  auto sink = [&](std::string_view b) { made += b; };
  TextPipeline pipeline(pairs, true, ByteSink(sink));
  for (std::size_t at = 0, k = 0; at < bytes.size(); ++k) {
    const std::size_t n = pieces.empty() ? bytes.size() : std::min(bytes.size() - at, pieces[k % pieces.size()]);
    pipeline.Put(bytes.substr(at, n));
    at += n;
  }
  pipeline.End();
  return made;
}

std::array<TReplacement, 4> Placeholders(const std::array<std::string, 4>& values) {
  return {{{"<DESCRIPTION>", values[0]},
           {"<LIBPREFIX>", values[1]},
           {"<LIBSUFFIX>", values[2]},
           {"<LIBVERSION>", values[3]}}};
}

// Values that complete a later placeholder, hold one, hold line ends and NUL: cut at
// every offset, and byte by byte, the bytes are the definition's.
TEST(TextPipelineTest, CutAnywhereGivesTheDefinition) {
  const std::string_view pieces[] = {"<",    ">",       "LIB",           "PREFIX",      "SUFFIX",      "VERSION",
                                     "DESC", "RIPTION", "<DESCRIPTION>", "<libprefix>", "<LibSuffix>", "<LIBVERSION>",
                                     "a",    " ",       "\r\n",          "\r",          "\n",          "\x1a",
                                     "\0",   "x<",      "FIX>",          "<LIBPRE",     "\n\r",        "\r\r\n"};
  const std::string values[] = {
      "",   "x",   "PRE", "FIX", "LIB", "My", "a b", "<", ">", "<LIBSUFFIX>", "SUFFIX", "\r\nv", std::string("n\0l", 3),
      "\r", "<LIB"};
  std::mt19937 random(20270102);
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    for (int k = std::uniform_int_distribution<int>(0, 14)(random); k > 0; --k) {
      const std::string_view piece = pieces[random() % std::size(pieces)];
      text += piece.empty() ? std::string_view("\0", 1) : piece;
    }
    std::array<std::string, 4> chosen;
    for (std::string& value : chosen) value = values[random() % std::size(values)];
    const auto pairs = Placeholders(chosen);
    const std::string expected = Definition(text, pairs);
    ASSERT_EQ(Piped(text, pairs), expected) << text;
    ASSERT_EQ(Piped(text, pairs, {1}), expected) << text;
    for (std::size_t cut = 1; cut < text.size(); ++cut)
      ASSERT_EQ(Piped(text, pairs, {cut, text.size()}), expected) << "cut at " << cut << " of " << text;
  }
}

// The shapes with no place to cut, and values longer than a block: the same bytes.
TEST(TextPipelineTest, StretchesWithoutACutAndLongValues) {
  const std::array<std::string, 4> plain = {"Widgets runtime", "My", "290", "29.0"};
  const std::array<std::string, 4> long_ = {std::string(4500, 'd'), std::string(70000, 'p'), "<LIBSUFFIX>", ""};
  std::string prefixes;
  for (int k = 0; k < 30000; ++k) prefixes += "<LIBPREFIX";
  const std::string shapes[] = {std::string(300000, 'x'), std::string(300000, '<'),  prefixes,
                                prefixes + ">",           std::string(200000, '\r'), std::string(100000, '\n') + "x"};
  for (const auto& values : {plain, long_}) {
    const auto pairs = Placeholders(values);
    for (const std::string& text : shapes) {
      const std::string expected = Definition(text, pairs);
      EXPECT_TRUE(Piped(text, pairs) == expected) << text.substr(0, 20);
      EXPECT_TRUE(Piped(text, pairs, {131072}) == expected) << text.substr(0, 20);
      EXPECT_TRUE(Piped(text, pairs, {7, 4096, 13}) == expected) << text.substr(0, 20);
    }
    std::string many;
    for (int k = 0; k < 3000; ++k) many += "{$DESCRIPTION '<DESCRIPTION>'} <libprefix><LIBSUFFIX>\n";
    EXPECT_TRUE(Piped(many, pairs, {65536}) == Definition(many, pairs));
  }
}

}  // namespace
}  // namespace ryl
