// Tests of the POSIX file helpers: the rule for links in shared folders.
#include "platform/PosixFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ryl::platform {
namespace {

TEST(MayFollowLinkTest, ASharedStickyFolderFollowsOnlyItsOwnersAndTheFollowersLinks) {
  constexpr unsigned kRoot = 0, kMe = 1000, kOther = 1001;
  struct Case {
    mode_t folderMode;
    unsigned folderOwner, linkOwner, follower;
    bool follows;
  };
  const Case cases[] = {
      // /tmp: world-writable and sticky.
      {S_IFDIR | 01777, kRoot, kOther, kRoot, false},
      {S_IFDIR | 01777, kRoot, kOther, kMe, false},
      {S_IFDIR | 01777, kRoot, kMe, kMe, true},
      {S_IFDIR | 01777, kRoot, kRoot, kMe, true},
      {S_IFDIR | 01777, kOther, kOther, kMe, true},  // the folder's owner made it
      // Not shared: writable by all but not sticky, or sticky but not writable by all.
      {S_IFDIR | 0777, kRoot, kOther, kMe, true},
      {S_IFDIR | 01775, kRoot, kOther, kMe, true},
      {S_IFDIR | 0755, kRoot, kOther, kRoot, true},
  };
  for (const Case& c : cases) {
    struct stat folder {}, link {};
    folder.st_mode = c.folderMode;
    folder.st_uid = c.folderOwner;
    link.st_mode = S_IFLNK | 0777;
    link.st_uid = c.linkOwner;
    EXPECT_EQ(MayFollowLink(folder, link, c.follower), c.follows)
        << std::oct << c.folderMode << std::dec << " folder " << c.folderOwner << " link " << c.linkOwner
        << " follower " << c.follower;
  }
}

}  // namespace
}  // namespace ryl::platform
