// Tests of the Linux file helpers: the rule for links in shared folders, and the mode
// that grants no more than an ACL.
#include "platform/LinuxFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <array>
#include <initializer_list>
#include <string>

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
    struct stat folder {
    }, link{};
    folder.st_mode = c.folderMode;
    folder.st_uid = c.folderOwner;
    link.st_mode = S_IFLNK | 0777;
    link.st_uid = c.linkOwner;
    EXPECT_EQ(MayFollowLink(folder, link, c.follower), c.follows)
        << std::oct << c.folderMode << std::dec << " folder " << c.folderOwner << " link " << c.linkOwner
        << " follower " << c.follower;
  }
}

// An access ACL as the kernel keeps it: a version, then tag, permissions and id.
std::string Acl(std::initializer_list<std::array<unsigned, 3>> entries) {
  std::string bytes = {2, 0, 0, 0};
  for (const auto& [tag, perm, id] : entries) {
    for (const unsigned value : {tag, tag >> 8, perm, perm >> 8, id, id >> 8, id >> 16, id >> 24})
      bytes += static_cast<char>(value & 0xFF);
  }
  return bytes;
}

constexpr unsigned kUserObj = 1, kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 0x10, kOther = 0x20, kAnyone = ~0u;

// Without its named entries, an ACL grants the owner, the owning group as the mask
// limits it, and the others; never what the mask alone would let the group have.
TEST(NarrowedModeTest, GrantsNoMoreThanTheAclDidWithoutItsNamedEntries) {
  struct Case {
    std::string acl;
    mode_t mode, narrowed;
  };
  const Case cases[] = {
      // user::rw- user:tester:rw- group::r-- mask::rw- other::---: the mode shows 0660.
      {Acl({{kUserObj, 6, kAnyone},
            {kUser, 6, 64201},
            {kGroupObj, 4, kAnyone},
            {kMask, 6, kAnyone},
            {kOther, 0, kAnyone}}),
       0100660, 0640},
      // A mask narrower than the group's entry limits it.
      {Acl({{kUserObj, 7, kAnyone},
            {kGroupObj, 7, kAnyone},
            {kGroup, 7, 50},
            {kMask, 5, kAnyone},
            {kOther, 1, kAnyone}}),
       0100751, 0751},
      // No mask: the group's entry as it is; the bits above 0777 stay.
      {Acl({{kUserObj, 6, kAnyone}, {kGroupObj, 4, kAnyone}, {kOther, 4, kAnyone}}), 0106644, 06644},
      // What cannot be read as an ACL leaves the owner's bits only.
      {"", 0100664, 0600},
      {Acl({{kUserObj, 6, kAnyone}}), 0100664, 0600},
      {std::string("\x01\0\0\0", 4), 0100664, 0600},
      {Acl({{kUserObj, 6, kAnyone}, {kGroupObj, 4, kAnyone}, {kOther, 4, kAnyone}}) + "x", 0100664, 0600},
  };
  for (const Case& c : cases) EXPECT_EQ(NarrowedMode(c.acl, c.mode), c.narrowed) << std::oct << c.mode;
}

// A file given to another group: that group and the others get what both the old group
// and the others had.
TEST(WithoutTheGroupTest, GrantsWhatBothHad) {
  const struct {
    mode_t mode, without;
  } cases[] = {
      {0606, 0600}, {0640, 0600}, {0664, 0644},   {0666, 0666},  {0750, 0700},
      {0755, 0755}, {0600, 0600}, {04755, 04755}, {02775, 0755}, {01777, 01777},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutTheGroup(c.mode), c.without) << std::oct << c.mode;
}

// Another process's descriptor is written as it was opened: a text that does not say so
// in whole numbers that fit is not taken at all, never half read.
TEST(ParseDescriptorInfoTest, WholeFieldsOrNothing) {
  struct Case {
    std::string text;
    bool read;
    long long pos;
    int flags;
  };
  const Case cases[] = {
      {"pos:\t0\nflags:\t02100002\nmnt_id:\t26\nino:\t1234\n", true, 0, 02100002},
      {"pos:\t4096\nflags:\t0102001\n", true, 4096, 0102001},
      {"flags: 01\npos: 7", true, 7, 01},                         // any order, no last line end
      {"pos:\t99999999999999999999\nflags:\t01\n", false, 0, 0},  // past long long
      {"pos:\t12x\nflags:\t01\n", false, 0, 0},
      {"pos:\t-5\nflags:\t01\n", false, 0, 0},
      {"pos:\t5\nflags:\t018\n", false, 0, 0},  // 8 is no octal digit
      {"pos:\t5\nflags:\t777777777777\n", false, 0, 0},
      {"pos:\t5\n", false, 0, 0},
      {"pos:\t\nflags:\t01\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<DescriptorInfo> info = ParseDescriptorInfo(c.text);
    ASSERT_EQ(info.has_value(), c.read) << c.text;
    if (info) {
      EXPECT_EQ(std::pair(info->pos, info->flags), std::pair(c.pos, c.flags)) << c.text;
    }
  }
}

}  // namespace
}  // namespace ryl::platform
