// Tests of text from outside as a message shows it on a terminal.
#include "TerminalQuote.h"

#include <gtest/gtest.h>

#include <string>

#include "ConsoleCapture.h"
#include "ryl/Console.h"

namespace ryl {
namespace {

// Text from outside in messages: control bytes, layout marks and bytes that are not
// UTF-8 never reach a terminal as they are.
TEST(ShownFileNameTest, ControlBytesAreShownOnATerminalOnly) {
  struct Case {
    std::string name, onTerminal;
  };
  const Case cases[] = {
      {"/home/me/pkg.dpk", "/home/me/pkg.dpk"},
      {"C:\\Work\\Pkg.dpk", "C:\\Work\\Pkg.dpk"},
      {"x\x1b]0;TITLE\a\x1b[2J.dpk", "$'x\\033]0;TITLE\\a\\033[2J.dpk'"},
      {"a\rb\nc\td\x7f", "$'a\\rb\\nc\\td\\177'"},
      {std::string("nul\0z", 5), "$'nul\\000z'"},
      // Once escaped, backslashes and quotes are escaped too, so that the form is unambiguous.
      {"it's\\\x01", "$'it\\'s\\\\\\001'"},
      // A name that looks like the escaped form is escaped itself.
      {"$'x'", "$'$\\'x\\''"},
      // Bytes that are no part of a UTF-8 character are quoted, as ls quotes them.
      {"\xe9t\xe9", "$'\\351t\\351'"},
      // C1 controls: as UTF-8 characters (CSI is U+009B) and as raw bytes outside one.
      {"a\302\2332J", "$'a\\302\\2332J'"},
      {"a\2332J\200", "$'a\\2332J\\200'"},
      // Characters from U+00A0 on are text, whatever their bytes look like.
      {"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xe2\x82\x9b", "\xe2\x82\x9b"},  // U+209B: its last byte is no control
      // The marks of text direction reorder what a terminal shows: "gpj.exe" that reads
      // as "exe.jpg". Each one, and the characters beside them, which are text.
      {"x\xe2\x80\xaegpj.exe", "$'x\\342\\200\\256gpj.exe'"},             // U+202E
      {"\xe2\x80\x8e\xe2\x80\x8f", "$'\\342\\200\\216\\342\\200\\217'"},  // U+200E, U+200F
      {"\xe2\x80\xaa\xe2\x80\xad", "$'\\342\\200\\252\\342\\200\\255'"},  // U+202A, U+202D
      {"\xe2\x81\xa6\xe2\x81\xa9", "$'\\342\\201\\246\\342\\201\\251'"},  // U+2066, U+2069
      {"\xd8\x9c", "$'\\330\\234'"},                                      // U+061C
      // Line and paragraph separators break a line where none shows.
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "$'a\\342\\200\\250b\\342\\200\\251'"},  // U+2028, U+2029
      {"\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b",
       "\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"},  // U+200D, U+2027, U+202F, U+2065,
                                                                                 // U+206A, U+061B
      // An overlong or cut sequence is no character: its bytes stand alone.
      {"\xc1\x9b", "$'\\301\\233'"},
      {"\xe2\x82", "$'\\342\\202'"},
  };
  for (bool terminal : {true, false}) {
    test::ConsoleCapture capture(TConSinkOptions{terminal});
    for (const Case& c : cases) {
      EXPECT_EQ(TerminalQuoted(c.name), terminal ? c.onTerminal : c.name) << c.name;
      EXPECT_EQ(ConShownFileName(c.name), TerminalQuoted(c.name)) << c.name;
    }
  }
}

}  // namespace
}  // namespace ryl
