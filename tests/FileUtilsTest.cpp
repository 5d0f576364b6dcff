// Tests of the file helpers: the writer that replaces a file whole or not at all, and
// folders made for a task. What one system alone has is in platform/FileUtils*Test.cpp.
#include "ryl/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "platform/Paths.h"
#include "ryl/Errors.h"

namespace ryl {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

using test::Perms;
using test::Save;

TEST(AtomicFileWriterTest, CommitReplacesTheFileAndLeavesNothingBehind) {
  TempDir dir;
  const std::string out = dir.File("out.dpk");
  WriteBytes(out, "old contents");
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Save(out, "new");
  EXPECT_EQ(ReadBytes(out), "new");
  if (test::kPermissionBits) {
    EXPECT_EQ(Perms(out), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dpk"});
}

TEST(AtomicFileWriterTest, TheTargetStaysAsItWasUntilCommit) {
  TempDir dir;
  const std::string out = dir.File("out.dpk");
  WriteBytes(out, "precious");
  {
    TAtomicFileWriter file(out);
    file.Write("half", 4);
    EXPECT_EQ(ReadBytes(out), "precious");
  }
  // Abandoned without Commit, as when an error unwinds the save.
  EXPECT_EQ(ReadBytes(out), "precious");
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dpk"});
}

// A caller that goes on to Commit after a Write failed gets the error again: the
// failed write has already closed the file, and nothing is closed twice.
TEST(AtomicFileWriterTest, CommitAfterAFailedWriteRaisesAgain) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TAtomicFileWriter file("/dev/full");
  EXPECT_THROW(file.Write("x", 1), EInOutError);
  EXPECT_THROW(file.Commit(), EInOutError);
}

TEST(AtomicFileWriterTest, AFileThatMayNotBeWrittenIsNotReplaced) {
  TempDir dir;
  const std::string out = dir.File("out.dpk");
  WriteBytes(out, "keep");
  fs::permissions(out, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Root may write any file: LinuxAtomicFileWriterTest.AnotherUsersReadOnlyFileIsNotReplaced
  // runs the same as nobody.
  if (std::ofstream(out, std::ios::binary | std::ios::app)) GTEST_SKIP() << "this user may write any file";
  EXPECT_THROW(Save(out, "new"), EInOutError);
  EXPECT_EQ(ReadBytes(out), "keep");
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dpk"});
  fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);
}

TEST(AtomicFileWriterTest, ADirectoryIsRefusedAsIfOpened) {
  TempDir dir;
  fs::create_directory(dir.Path() / "sub");
  try {
    TAtomicFileWriter file(dir.File("sub"));
    FAIL() << "a directory was accepted";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + dir.File("sub") + "\": the name is a folder's, not a file's");
  }
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(dir.Path() / "sub"));
}

TEST(AtomicFileWriterTest, AMissingDirectoryIsReportedForTheTarget) {
  TempDir dir;
  const std::string out = dir.File("no/such/out.dpk");
  try {
    TAtomicFileWriter file(out);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + out + "\": " + test::MissingFolderReason());
  }
}

TEST(AtomicFileWriterTest, AFullDeviceFailsOnWriteAndStaysADevice) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  EXPECT_THROW(Save("/dev/full", std::string(100000, 'x')), EInOutError);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Folders made stay, as mkdir -p leaves them; a file where a folder must be is the
// system's reason, and nothing is made beside it.
TEST(ForceDirectoriesTest, WhatIsMadeStays) {
  TempDir dir;
  int error = -1;
  EXPECT_TRUE(ForceDirectories(dir.File("one/two/three"), &error));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "one" / "two" / "three"));
  EXPECT_TRUE(ForceDirectories(dir.File("one/two")));  // there already
  WriteBytes(dir.File("file"), "x");
  error = 0;
  EXPECT_FALSE(ForceDirectories(dir.File("file/sub/deeper"), &error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(ForceDirectories(""));
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"file", "one"}));
}

}  // namespace
}  // namespace ryl
