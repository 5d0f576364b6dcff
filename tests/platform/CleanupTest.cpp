// Tests of temporary-file cleanup on POSIX: what a signal that ends the process removes.
#include "platform/Cleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"

namespace ryl::platform {
namespace {

int MakeFile(int dirFd, const std::string& name) {
  const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) ::close(fd);
  return fd;
}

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
    // Committed ones are no longer the cleanup's: their entries are taken by new files.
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

// A handler of the program's own still runs; an ignored signal stays ignored.
TEST(CleanupTest, TheProgramsOwnHandlingOfASignalStays) {
  test::TempDir dir;
  const int status = StatusOfChild([&] {
    static volatile std::sig_atomic_t handled = 0;
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGUSR1, [](int) { handled = 1; });
    InstallTemporaryFileCleanup();
    const int dirFd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    if (MakeFile(dirFd, "pending") < 0) ::_exit(98);
    PendingTemporaryFile pending(dirFd, "pending");
    ::raise(SIGHUP);
    ::raise(SIGUSR1);
    ::_exit(handled ? 7 : 8);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
  // The program's own handler decides what comes next; the cleanup has done its part.
  EXPECT_EQ(test::Listing(dir.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace ryl::platform
