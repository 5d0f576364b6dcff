// Tests of the file helpers: the writer that replaces a file whole or not at all.
#include "ryl/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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

[[maybe_unused]] fs::perms Perms(const std::string& name) { return fs::status(name).permissions() & fs::perms::mask; }

void Save(const std::string& name, const std::string& bytes) {
  TAtomicFileWriter file(name);
  file.Write(bytes.data(), bytes.size());
  file.Commit();
}

#ifndef _WIN32
// "x/.." is the parent of what x resolves to, as the kernel has it, not the folder x
// stands in.
TEST(ExpandFileNameTest, DotDotAfterALinkGoesWhereTheKernelGoes) {
  TempDir dir;
  const fs::path root = fs::canonical(dir.Path());
  fs::create_directories(root / "elsewhere" / "deep");
  fs::create_directories(root / "here" / "sub");
  fs::create_directory_symlink(root / "elsewhere" / "deep", root / "here" / "ld");
  fs::create_symlink(root / "missing" / "dir", root / "here" / "dangling");
  const std::string base = root.string();
  struct Case {
    std::string name, expanded;
  };
  const Case cases[] = {
      {base + "/here/sub/../x.dpk", base + "/here/x.dpk"},
      {base + "/here/./sub//x.dpk", base + "/here/sub/x.dpk"},
      {base + "/here/ld/../x.dpk", base + "/elsewhere/x.dpk"},
      {base + "/here/ld/x.dpk", base + "/here/ld/x.dpk"},  // no "..": the name stays as given
      {base + "/here/ld/../../x.dpk", base + "/x.dpk"},
      // A link that leads nowhere: the ".." stays for the kernel to judge.
      {base + "/here/dangling/../x.dpk", base + "/here/dangling/../x.dpk"},
      {base + "/here/new/", base + "/here/new/"},
      {"/..", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandFileName(c.name), c.expanded) << c.name;
}
#endif

TEST(AtomicFileWriterTest, CommitReplacesTheFileAndLeavesNothingBehind) {
  TempDir dir;
  const std::string out = dir.File("out.dpk");
  WriteBytes(out, "old contents");
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Save(out, "new");
  EXPECT_EQ(ReadBytes(out), "new");
#ifndef _WIN32
  EXPECT_EQ(Perms(out), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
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

#ifndef _WIN32
// Permission bits, links made by anyone, and pipes in the file system are POSIX matters.
TEST(AtomicFileWriterTest, NewFileGetsTheUsualPermissions) {
  TempDir dir;
  const std::string out = dir.File("new.dpk");
  const mode_t old = ::umask(S_IWGRP | S_IWOTH);
  Save(out, "x");
  ::umask(old);
  EXPECT_EQ(Perms(out),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(AtomicFileWriterTest, ALinkStaysALinkAndItsFileIsReplaced) {
  TempDir dir;
  fs::create_directory(dir.Path() / "real");
  const std::string real = dir.File("real/pkg.dpk");
  WriteBytes(real, "old");
  fs::create_symlink("real/pkg.dpk", dir.Path() / "link.dpk");
  fs::create_symlink(dir.Path() / "link.dpk", dir.Path() / "link2.dpk");
  Save(dir.File("link2.dpk"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.dpk"));
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "link2.dpk"));
  EXPECT_EQ(ReadBytes(real), "new");
  EXPECT_EQ(Listing(dir.Path() / "real"), std::vector<std::string>{"pkg.dpk"});
}

TEST(AtomicFileWriterTest, APipeIsWrittenToNotReplaced) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadBytes(fifo); });
  Save(fifo, "through the pipe");
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"pipe"});
}

#endif  // _WIN32

TEST(AtomicFileWriterTest, AFileThatMayNotBeWrittenIsNotReplaced) {
  TempDir dir;
  const std::string out = dir.File("out.dpk");
  WriteBytes(out, "keep");
  fs::permissions(out, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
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

#ifdef _WIN32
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
#endif

}  // namespace
}  // namespace ryl
