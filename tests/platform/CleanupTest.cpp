// Tests of temporary-file cleanup on POSIX: what a signal that ends the process removes,
// and what a forked child leaves.
#include "platform/Cleanup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "ryl/FileUtils.h"

namespace ryl::platform {
namespace {

int MakeFile(int dirFd, const std::string& name) {
  const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) ::close(fd);
  return fd;
}

bool Exists(int dirFd, const std::string& name) { return ::faccessat(dirFd, name.c_str(), F_OK, 0) == 0; }

// Runs `body` in a child process, which should end by a signal; gives its wait status.
template <typename Body>
int StatusOfChild(Body&& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(99);  // reached only if no signal ended the process
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Any number of pending files, with names up to the longest a folder takes: each one
// noted is removed, each one no longer noted stays, and the signal still ends the process.
TEST(CleanupTest, ASignalRemovesEveryPendingFileAndEndsTheProcess) {
  test::TempDir dir;
  const std::string longName(255, 'n');
  const int status = StatusOfChild([&] {
    const int dirFd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    InstallTemporaryFileCleanup();
    std::vector<std::unique_ptr<PendingTemporaryFile>> pending;
    for (int k = 0; k < 40; ++k) {
      const std::string name = k == 0 ? longName : ".pending-" + std::to_string(k);
      if (MakeFile(dirFd, name) < 0) ::_exit(98);
      pending.push_back(std::make_unique<PendingTemporaryFile>(dirFd, name));
    }
    // Committed ones are no longer the cleanup's.
    if (MakeFile(dirFd, "kept") < 0) ::_exit(98);
    { PendingTemporaryFile done(dirFd, "kept"); }
    pending.resize(30);
    for (int k = 40; k < 50; ++k) {
      const std::string name = ".again-" + std::to_string(k);
      if (MakeFile(dirFd, name) < 0) ::_exit(98);
      pending.push_back(std::make_unique<PendingTemporaryFile>(dirFd, name));
    }
    for (int k = 30; k < 40; ++k) ::unlinkat(dirFd, (".pending-" + std::to_string(k)).c_str(), 0);
    ::raise(SIGTERM);  // with 40 files still pending
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(test::Listing(dir.Path()), std::vector<std::string>{"kept"});
}

// A handler of the program's own still runs, whether it was set before the cleanup was
// put in place or after, and the save stays pending: the signal may not end the process
// (a timer, a profiler). An ignored signal stays ignored.
TEST(CleanupTest, TheProgramsOwnHandlingOfASignalStays) {
  for (const bool programFirst : {true, false}) {
    test::TempDir dir;
    const int status = StatusOfChild([&] {
      static volatile std::sig_atomic_t alarmed = 0, profiled = 0;
      if (!programFirst) InstallTemporaryFileCleanup();  // as a library might, at its start
      ::signal(SIGHUP, SIG_IGN);
      ::signal(SIGALRM, [](int) { alarmed = 1; });
      struct sigaction profiler {};
      profiler.sa_sigaction = [](int, siginfo_t*, void*) { profiled = 1; };
      profiler.sa_flags = SA_SIGINFO;
      ::sigaction(SIGPROF, &profiler, nullptr);
      if (programFirst) InstallTemporaryFileCleanup();
      const int dirFd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
      if (MakeFile(dirFd, "pending") < 0) ::_exit(98);
      PendingTemporaryFile pending(dirFd, "pending");
      ::raise(SIGHUP);
      ::raise(SIGALRM);
      ::raise(SIGPROF);
      if (!Exists(dirFd, "pending")) ::_exit(9);
      ::_exit(alarmed && profiled ? 7 : 8);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ", program first: " << programFirst;
    EXPECT_EQ(WEXITSTATUS(status), 7) << "program first: " << programFirst << " (9: the pending file went)";
  }
}

// A child forked while a file is pending shares the note of it, not the file: neither a
// signal that ends the child nor its own removal takes the parent's file.
TEST(CleanupTest, AForkedChildLeavesItsParentsPendingFile) {
  test::TempDir dir;
  const int status = StatusOfChild([&] {
    const int dirFd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    InstallTemporaryFileCleanup();
    if (MakeFile(dirFd, "parents") < 0) ::_exit(98);
    PendingTemporaryFile pending(dirFd, "parents");
    const int killed = StatusOfChild([] { ::raise(SIGTERM); });
    if (!WIFSIGNALED(killed) || WTERMSIG(killed) != SIGTERM) ::_exit(90);
    if (!Exists(dirFd, "parents")) ::_exit(91);
    const pid_t child = ::fork();
    if (child == 0) {
      pending.Remove();
      ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    if (!Exists(dirFd, "parents")) ::_exit(92);
    ::raise(SIGTERM);  // the parent's own ending still removes it
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(test::Listing(dir.Path()), std::vector<std::string>{});
}

// A save open in a program that forks, whose child is killed or leaves the writer's
// scope: the parent's save goes on and commits.
TEST(CleanupTest, ASaveOutlivesAForkedChild) {
  test::TempDir dir;
  const std::string out = dir.File("out.dpk");
  test::WriteBytes(out, "old");
  for (const bool killed : {true, false}) {
    auto writer = std::make_unique<TAtomicFileWriter>(out);
    writer->Write("new", 3);
    const pid_t child = ::fork();
    if (child == 0) {
      if (killed) ::raise(SIGTERM);
      writer.reset();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WIFSIGNALED(status), killed) << "status " << status;
    EXPECT_NO_THROW(writer->Commit());
    EXPECT_EQ(test::ReadBytes(out), "new");
    EXPECT_EQ(test::Listing(dir.Path()), std::vector<std::string>{"out.dpk"});
    test::WriteBytes(out, "old");
  }
}

}  // namespace
}  // namespace ryl::platform
