// Tests of the file helpers on Linux: ".." after a link, permission bits, links and pipes.
#include "ryl/FileUtils.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/Paths.h"
#include "ryl/Errors.h"

namespace ryl {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::Perms;
using test::ReadBytes;
using test::Save;
using test::TempDir;
using test::WriteBytes;

// A file that its user may not write is not replaced by a save, even where the folder
// lets that user make files: run as nobody where the tests run as root, who may write
// any file (the shared test of the same skips there).
TEST(LinuxAtomicFileWriterTest, AnotherUsersReadOnlyFileIsNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a child as another user";
  TempDir dir;
  const std::string out = dir.File("out.dpk");
  WriteBytes(out, "keep");
  fs::permissions(dir.Path(), fs::perms::all);
  fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    try {
      Save(out, "new");
    } catch (const EInOutError&) {
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved over it; 3: could not become nobody";
  EXPECT_EQ(ReadBytes(out), "keep");
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dpk"});
}

// A writer pending across a fork, committed in the child and then in the parent: both
// commit the one file, and nothing is left beside the output.
TEST(LinuxAtomicFileWriterTest, ACommitInAChildAndThenInTheParentLeavesNothing) {
  TempDir dir;
  const std::string out = dir.File("out.txt");
  for (int round = 0; round < 5; ++round) {
    {
      TAtomicFileWriter file(out);
      file.Write("new\n", 4);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        try {
          file.Commit();
        } catch (const EInOutError&) {
          _exit(1);
        }
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      try {
        file.Commit();  // where the writer had to name its file at once, the child took the name
      } catch (const EInOutError&) {
      }
    }
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.txt"}) << "round " << round;
    EXPECT_EQ(ReadBytes(out), "new\n");
  }
}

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

}  // namespace
}  // namespace ryl
