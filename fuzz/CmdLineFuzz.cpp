// Fuzz target: the command-line splitter, the parse of what it gives, and the usage text
// of an option table made from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzCheck.h"
#include "ryl/CmdLineParser.h"

namespace {

using namespace ryl;

// Drops the space character alone; tabs and other blanks stay, so a splitter that lost one of them
// would be caught.
std::string WithoutSpaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// Leaves the split arguments in args, which the caller then passes on to CheckParse.
void CheckSplit(const std::string& line, TArgv& args) {
  TRyCmdLineParser::SplitCommandLine(line, args);
  std::string joined;
  for (const std::string& arg : args) {
    FUZZ_CHECK(!arg.empty());
    // Only a quoted section can hold a space.
    FUZZ_CHECK(arg.find(' ') == std::string::npos || arg.find('"') != std::string::npos);
    joined += arg;
  }
  // The splitter only drops separating spaces: every other byte stays, in order.
  FUZZ_CHECK(WithoutSpaces(joined) == WithoutSpaces(line));
}

void CheckParse(TRyCmdLineParser& clp, const TArgv& args) {
  clp.SetArgv(args);
  clp.Parse();
  // The error text and the error count must agree: text is empty exactly when there are no errors.
  FUZZ_CHECK(clp.ErrorsStr().empty() == (clp.ErrorCount() == 0));
  static const std::string kMessages[] = {"Unregistered option", "Option requires value",
                                          "Option does not accept value", "Unknown parameter", "Unknown command"};
  for (const TClpError& e : clp.Errors()) {
    // This message ends in a position that varies, so just its beginning is compared; the fixed
    // ones must match in full.
    bool known = e.Message.starts_with("Sticked parameter not registered at position ");
    for (const std::string& m : kMessages) known = known || e.Message == m;
    FUZZ_CHECK(known);
    // An error points into Params, and each entry there points into the argument list, so both
    // indexes must stay in range for an error to be traced to its argument.
    FUZZ_CHECK(e.ParamIndex >= 0 && e.ParamIndex < static_cast<int>(clp.Params().size()));
  }
  for (const TClpParam& p : clp.Params())
    FUZZ_CHECK(p.ArgvIndex >= 0 && p.ArgvIndex < clp.ArgCount() && !p.Str.empty());
}

void CheckUsage(const TRyCmdLineParser& clp, FuzzedDataProvider& in) {
  const std::string separator = in.ConsumeBool() ? "  " : " - ";
  const int maxNames = in.ConsumeIntegralInRange(1, 60);
  // The width always leaves at least one column beside the names and the separator. With maxNames
  // 30 and a separator of two it runs from 33 to 152.
  const int width = maxNames + static_cast<int>(separator.size()) + in.ConsumeIntegralInRange(1, 120);
  const std::string text = clp.OptionsUsageText("  ", in.ConsumeBool() ? "" : "a", width, separator, maxNames);
  // The text must not end in a space, a line end or another control byte. The cast keeps bytes
  // above 127 from counting as negative.
  FUZZ_CHECK(text.empty() || static_cast<unsigned char>(text.back()) > 32);
  if (clp.UsageFormat() == ufSimple) return;  // nothing is wrapped there
  // Every line fits the width: the wrap breaks whole option lines, names included.
  std::size_t start = 0;
  // The <= lets an empty last line be checked too. When no line end is left, end is the text's
  // size, and adding the length of ENDL takes start past it, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(ENDL, start);
    if (end == std::string::npos) end = text.size();
    FUZZ_CHECK(end - start <= static_cast<std::size_t>(width));
    start = end + ENDL.size();
  }
}

}  // namespace

// Takes the parser settings and up to six options from the input first, and leaves the rest as the
// command line, so one input drives the split, the parse and the usage text against the same
// option table.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  TRyCmdLineParser clp;
  clp.SetUsageFormat(static_cast<TClpUsageFormat>(in.ConsumeIntegralInRange(0, 2)));
  clp.SetIgnoreCase(in.ConsumeBool());
  clp.SetAcceptUnknownParams(in.ConsumeBool());
  const int options = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < options; ++i) {
    // Names may come out empty, repeated or full of odd bytes; the option table has to cope with
    // them all.
    const std::string shortName = in.ConsumeRandomLengthString(3);
    const std::string longName = in.ConsumeRandomLengthString(20);
    const auto type = static_cast<TClpValueType>(in.ConsumeIntegralInRange(0, 2));
    const std::string description = in.ConsumeRandomLengthString(300);
    clp.RegisterOption(shortName, longName, type, false, in.ConsumeBool(), description, in.ConsumeRandomLengthString(8),
                       in.ConsumeBool() ? "a" : "b");
  }
  // No command is registered in this target, so a word at the command position cannot be a known
  // one.
  if (in.ConsumeBool()) clp.SetCommandPosition(in.ConsumeIntegralInRange(1, 3));
  const std::string line = in.ConsumeRemainingBytesAsString();
  TArgv args;
  CheckSplit(line, args);
  CheckParse(clp, args);
  // The first provider was emptied by the command line, so a second one reads the same input again
  // from the start; otherwise the usage settings would not vary.
  FuzzedDataProvider usageIn(data, size);
  CheckUsage(clp, usageIn);
  return 0;
}
