// Tests of the file helpers on Windows: names in UTF-8.
#include "ryl/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// The program's names are UTF-8 whatever the code pages: a character that the system's
// code page lacks (U+017C, z with a dot above) names its own file, never a look-alike.
TEST(WindowsFileNameTest, NamesAreUtf8WhateverTheCodePage) {
  const std::wstring wide = L"\u017c\u00f3\u0142w.dpk";
  EXPECT_EQ(platform::PathToNative(fs::path(wide)), "\xc5\xbc\xc3\xb3\xc5\x82w.dpk");
  TempDir dir;
  const std::string name = platform::PathToNative(dir.Path() / wide);
  WriteBytes(dir.File("zolw.dpk"), "x");
  EXPECT_FALSE(FileExists(name));
  Save(name, "y");
  EXPECT_TRUE(FileExists(name));
  std::ifstream in(dir.Path() / wide, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "y");
  EXPECT_EQ(ReadBytes(dir.File("zolw.dpk")), "x");
}

// The names Windows refuses are told apart from those it takes by their parts alone,
// before any folder is made for them.
TEST(WindowsFileNameTest, ReservedCharactersAndDevicesAsFoldersAreInvalid) {
  const struct {
    const char* name;
    bool valid;
  } kCases[] = {
      {"C:\\Out\\D290\\MyWidgets.dpk", true},
      {"C:\\Out\\x<y.dpk", false},
      {"C:\\Out\\x>y.dpk", false},
      {"C:\\Out\\x|y.dpk", false},
      {"C:\\Out\\x?.dpk", false},
      {"C:\\Out\\x*.dpk", false},
      {"C:\\Out\\x\"y.dpk", false},
      {"C:\\Out\\x\ty.dpk", false},
      {"C:\\Out\\a:b.dpk", false},
      {"C:\\con\\x.dpk", false},
      {"C:\\Out\\nul.txt\\x.dpk", false},
      {"C:\\Out\\LPT9  \\x.dpk", false},
      {"C:\\Out\\COM0\\x.dpk", true},
      {"C:\\Out\\CONSOLE\\x.dpk", true},
      {"C:\\Out\\COM10\\x.dpk", true},
      {"C:\\Out\\NUL", true},           // the device itself, as the last part
      {"\\\\?\\C:\\con\\x.dpk", true},  // taken as it stands
      {"\\\\?\\C:\\x?.dpk", false},
      {"\\\\.\\NUL", true},
  };
  for (const auto& c : kCases) EXPECT_EQ(FileNameError(c.name) == 0, c.valid) << c.name;
}

}  // namespace
}  // namespace ryl
