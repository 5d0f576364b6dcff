// Tests of the parser on Windows, where the program gets one raw command line.
#include "ryl/CmdLineParser.h"

#include <gtest/gtest.h>

#include "platform/Args.h"
#include "ryl/Strings.h"

namespace ryl {
namespace {

TEST(WindowsAcquisitionTest, RawCommandLineIsSplitByTheParserItself) {
  ASSERT_EQ(platform::PreSplitCommandLine(), std::nullopt);
  TRyCmdLineParser clp;
  TArgv expected;
  TRyCmdLineParser::SplitCommandLine(platform::RawCommandLine(), expected);
  ASSERT_FALSE(expected.empty());
  expected.erase(expected.begin());  // the program path
  EXPECT_EQ(clp.Argv(), expected);
  EXPECT_EQ(clp.CommandLine(), TrimLeft(platform::RawCommandLine()));
}

}  // namespace
}  // namespace ryl
