// When the template's replace stages may run as one scan: only where no text can tell
// the two apart. TextPipelineTest and TextPipelineFuzz compare the bytes of both forms
// with a plain reference.
#include "ReplaceEachStage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ryl {
namespace {

struct FitsCase {
  const char* why;
  std::vector<TReplacement> pairs;
  bool ignoreCase;
  bool fits;
};

TEST(ReplaceEachStageTest, FitsOnlyWhereNoTextTellsItFromThePairsInTurn) {
  const std::string_view d = "<DESCRIPTION>", p = "<LIBPREFIX>", s = "<LIBSUFFIX>", v = "<LIBVERSION>";
  const FitsCase cases[] = {
      {"the generator's usual values", {{d, "Widgets runtime"}, {p, "My"}, {s, "D290"}, {v, "29.0"}}, true, true},
      {"with case", {{d, "Widgets runtime"}, {p, "My"}, {s, "D290"}, {v, "29.0"}}, false, true},
      {"the last value may be anything without brackets", {{d, "w"}, {p, "q"}, {s, "z"}, {v, ""}}, true, true},
      {"an empty value joins what stands around it", {{d, ""}, {p, "My"}, {s, "D290"}, {v, "29.0"}}, true, false},
      {"a value within a later placeholder", {{d, "PRE"}, {p, "My"}, {s, "D290"}, {v, "29.0"}}, true, false},
      {"the same, whatever its case", {{d, "pre"}, {p, "My"}, {s, "D290"}, {v, "29.0"}}, true, false},
      {"with case, another case is not within it", {{d, "pre"}, {p, "My"}, {s, "D290"}, {v, "29.0"}}, false, true},
      {"within an earlier placeholder only", {{d, "w"}, {p, "ESC"}, {s, "D290"}, {v, "29.0"}}, true, true},
      {"a value holding <", {{d, "a<b"}, {p, "My"}, {s, "D290"}, {v, "29.0"}}, true, false},
      {"a value holding >", {{d, "Widgets"}, {p, "My"}, {s, "D290"}, {v, "a>"}}, true, false},
      {"an old part without brackets", {{"DESCRIPTION", "x"}, {p, "My"}}, true, false},
      {"a < within an old part", {{"<A<B>", "x"}, {p, "My"}}, true, false},
      {"a lone pair has its own stage", {{d, "x"}}, true, false},
      {"empty old parts count for nothing", {{"", ""}, {d, "x"}, {"", "<"}}, true, false},
      {"two pairs with an empty one between", {{d, "Widgets runtime"}, {"", ""}, {p, "My"}}, true, true},
  };
  for (const FitsCase& c : cases) EXPECT_EQ(ReplaceEachStage::Fits(c.pairs, c.ignoreCase), c.fits) << c.why;
}

// The runs the pipeline makes one stage of: the most pairs from the first that one scan
// fits. Without -d (an empty description), as the README's recipes run, the other
// three are still one scan.
TEST(ReplaceEachStageTest, FittingRunIsTheLongestRunFromTheFirstPair) {
  const std::string_view d = "<DESCRIPTION>", p = "<LIBPREFIX>", s = "<LIBSUFFIX>", v = "<LIBVERSION>";
  const struct {
    std::vector<TReplacement> pairs;
    std::size_t run;
  } cases[] = {
      {{{d, "Widgets runtime"}, {p, "My"}, {s, "D290"}, {v, "29.0"}}, 4},
      {{{d, ""}, {p, "My"}, {s, "290"}, {v, ""}}, 0},
      {{{p, "My"}, {s, "290"}, {v, ""}}, 3},
      {{{d, "Widgets"}, {p, "FIX"}, {s, "290"}, {v, ""}}, 2},
      {{{d, "Widgets"}, {p, "<"}, {s, "290"}, {v, ""}}, 0},
      {{{d, "Widgets"}}, 0},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceEachStage::FittingRun(c.pairs, true), c.run) << c.pairs.size();
}

// Why a value within a later placeholder does not fit: one scan leaves the placeholder
// that the value completes, where the pairs in turn replace it, and the pipeline gives
// what they give. The text comes in pieces cut within the placeholders.
TEST(ReplaceEachStageTest, AValueThatCompletesALaterPlaceholderIsLeftToThePairsInTurn) {
  const std::vector<TReplacement> pairs = {{"<DESCRIPTION>", "PRE"}, {"<LIBPREFIX>", "My"}};
  const std::string_view pieces[] = {"'<LIB<descr", "iption>FIX>' <LIBPRE", "FIX>!"};
  std::string oneScan, inTurn;
  auto toOneScan = [&](std::string_view bytes) { oneScan += bytes; };
  auto toInTurn = [&](std::string_view bytes) { inTurn += bytes; };
  ReplaceEachStage stage(pairs, true);
  TextPipeline pipeline(pairs, true, TextNext(toInTurn));
  for (std::string_view piece : pieces) {
    stage.Put(piece, TextNext(toOneScan));
    pipeline.Put(piece);
  }
  stage.End(TextNext(toOneScan));
  pipeline.End();
  EXPECT_EQ(oneScan, "'<LIBPREFIX>' My!");
  EXPECT_EQ(inTurn, "'My' My!\r\n");
}

}  // namespace
}  // namespace ryl
