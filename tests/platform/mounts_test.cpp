/*
 * Checks platform::IsOnOpticalMedia against mount tables given through FakeMountTable, and once
 * against the kernel's own table. Each case joins a root ext4 line with lines for folders under a
 * canonical temporary root, and a FakeMountTable built from that text is alive while the one call
 * is made. The cases cover file system type, device name, folders not yet made, links, nested
 * mounts, whole-name matching, escaped blanks, a folder mounted twice, an empty table and a
 * relative path.
 */
#include "platform/mounts.h"

#include <filesystem>

#include "support/fake_mounts.h"
#include "support/test_env.h"

using testsupport::FakeMountTable;

class MountsTest : public testsupport::TempEnv {};

TEST_F(MountsTest, AFolderOnAnOpticalDiscByTypeOrDevice) {
  namespace fs = std::filesystem;
  // Canonical, so that links in the temporary root are resolved and the case paths match the mount
  // points written into the tables.
  const std::string top = fs::canonical(root()).string();
  fs::create_directories(top + "/disc/music");
  fs::create_directories(top + "/disc/spool");
  fs::create_directories(top + "/cd rom");
  fs::create_directories(top + "/discs");
  // The link leads into /disc/music, so the link case is judged by the disc's mount.
  fs::create_directory_symlink(top + "/disc/music", top + "/link");
  const std::string base = FakeMountTable::line("/", "ext4", "/dev/sda1");
  // The nearest mount point holding the path decides, so the tmpfs on /disc/spool wins over the
  // disc. Of two lines for one folder the later counts. "/disc" does not hold "/discs". "\\040" is
  // how a mount table writes a blank.
  const struct {
    const char* what;
    std::string table;
    std::string path;
    bool optical;
  } cases[] = {
      {"iso9660", base + FakeMountTable::line(top + "/disc", "iso9660", "/dev/sr0"),
       top + "/disc/music", true},
      {"udf", base + FakeMountTable::line(top + "/disc", "udf", "/dev/loop3"), top + "/disc",
       true},
      {"any file system from a CD drive",
       base + FakeMountTable::line(top + "/disc", "ext2", "/dev/sr1"), top + "/disc", true},
      {"a hard disk", base + FakeMountTable::line(top + "/disc", "ext4", "/dev/sdb1"),
       top + "/disc", false},
      {"a folder still to be made",
       base + FakeMountTable::line(top + "/disc", "iso9660", "/dev/sr0"),
       top + "/disc/music/new/deeper", true},
      {"a link into the disc", base + FakeMountTable::line(top + "/disc", "iso9660", "/dev/sr0"),
       top + "/link", true},
      {"a mount inside the disc's", base +
       FakeMountTable::line(top + "/disc", "iso9660", "/dev/sr0") +
       FakeMountTable::line(top + "/disc/spool", "tmpfs", "tmpfs"), top + "/disc/spool", false},
      {"a mount point is a whole folder name",
       base + FakeMountTable::line(top + "/disc", "iso9660", "/dev/sr0"), top + "/discs", false},
      {"a blank in the mount point",
       base + FakeMountTable::line(top + "/cd\\040rom", "iso9660", "/dev/sr0"), top + "/cd rom",
       true},
      {"the last of two mounts on one folder",
       base + FakeMountTable::line(top + "/disc", "iso9660", "/dev/sr0") +
           FakeMountTable::line(top + "/disc", "ext4", "/dev/sdc1"),
       top + "/disc", false},
      {"a table without the folder's mount", "", top + "/disc", false},
      {"a relative path", base + FakeMountTable::line("/", "iso9660", "/dev/sr0"), "disc", false},
  };
  for (const auto& c : cases) {
    FakeMountTable mounts(c.table);
    // The case's name goes with any failure.
    EXPECT_EQ(platform::IsOnOpticalMedia(c.path), c.optical) << c.what;
  }
}

TEST_F(MountsTest, TheKernelsTableKnowsTheTemporaryFolder) {
  // The real table is read, and the temporary folder is not on a disc.
  EXPECT_FALSE(platform::IsOnOpticalMedia(root()));
}
