// Tests of the file helpers on Windows: names in the 8-bit code page.
#include "ryl/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "platform/Paths.h"
#include "ryl/Errors.h"

namespace ryl {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::Save;
using test::TempDir;
using test::WriteBytes;

TEST(WindowsFileNameTest, ACharacterTheCodePageLacksNamesNoOtherFile) {
  // U+017C, z with a dot above: most 8-bit code pages lack it. A look-alike "z"
  // would quietly name another file; the '?' it becomes names none.
  const std::string name = platform::PathToNative(fs::path(L"\u017c\u00f3\u0142w.dpk"));
  if (name == "\xc5\xbc\xc3\xb3\xc5\x82w.dpk") GTEST_SKIP() << "this process's code page is UTF-8";
  EXPECT_EQ(name.find('z'), std::string::npos) << name;
  EXPECT_EQ(name[0], '?') << name;
  TempDir dir;
  WriteBytes(dir.File("zolw.dpk"), "x");
  EXPECT_FALSE(FileExists(dir.File(name)));
  EXPECT_THROW(Save(dir.File(name), "y"), EInOutError);
  EXPECT_EQ(ReadBytes(dir.File("zolw.dpk")), "x");
}

}  // namespace
}  // namespace ryl
