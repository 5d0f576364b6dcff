// Tests of the file helpers: the writer that replaces a file whole or not at all, and
// folders made for a task. What one system alone has is in platform/FileUtils*Test.cpp.
#include "ryl/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // Root may write any file: PosixAtomicFileWriterTest.AnotherUsersReadOnlyFileIsNotReplaced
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
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + dir.File("sub") + "\": Is a directory");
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
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + out + "\": No such file or directory");
  }
}

TEST(AtomicFileWriterTest, AFullDeviceFailsOnWriteAndStaysADevice) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  EXPECT_THROW(Save("/dev/full", std::string(100000, 'x')), EInOutError);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Folders made for a task go again unless kept: the last made first, each only while it
// is empty, and never one that was there before.
TEST(ForcedDirectoriesTest, WhatWasMadeGoesUnlessKept) {
  TempDir dir;
  fs::create_directory(dir.Path() / "there");
  const std::string deep = dir.File("there/a/b/c");
  {
    TForcedDirectories made;
    ASSERT_TRUE(made.Force(deep));
    EXPECT_TRUE(fs::is_directory(deep));
  }
  EXPECT_EQ(Listing(dir.Path() / "there"), std::vector<std::string>{});
  {
    TForcedDirectories made;
    ASSERT_TRUE(made.Force(deep));
    made.Keep();
  }
  EXPECT_TRUE(fs::is_directory(deep));
  fs::remove_all(dir.Path() / "there" / "a");
  // A folder that holds something when the task fails stays, and so do those above it.
  {
    TForcedDirectories made;
    ASSERT_TRUE(made.Force(deep));
    WriteBytes(dir.File("there/a/b/theirs.txt"), "another program's file");
  }
  EXPECT_EQ(Listing(dir.Path() / "there" / "a" / "b"), std::vector<std::string>{"theirs.txt"});
  // Nothing made, nothing removed: the folder was there.
  {
    TForcedDirectories made;
    ASSERT_TRUE(made.Force(dir.File("there/a/b")));
  }
  EXPECT_TRUE(fs::is_directory(dir.Path() / "there" / "a" / "b"));
}

TEST(ForcedDirectoriesTest, SeveralTasksAndTheKeptForm) {
  TempDir dir;
  {
    TForcedDirectories made;
    ASSERT_TRUE(made.Force(dir.File("one/two")));
    ASSERT_TRUE(made.Force(dir.File("one/two/three/four")));  // inside what the first made
    ASSERT_TRUE(made.Force(dir.File("other")));
  }
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{});
  int error = -1;
  EXPECT_TRUE(ForceDirectories(dir.File("kept/x"), &error));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "kept" / "x"));
  WriteBytes(dir.File("file"), "x");
  error = 0;
  {
    TForcedDirectories made;
    EXPECT_FALSE(made.Force(dir.File("file/sub"), &error));
  }
  EXPECT_NE(error, 0);
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"file", "kept"}));
}

}  // namespace
}  // namespace ryl
