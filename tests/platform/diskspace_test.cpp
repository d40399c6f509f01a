/*
 * Checks volumeSpace, which measures the volume holding a path through the nearest existing folder
 * of it. The tests cover the folder it reports, its figures against statvfs, and paths with
 * nothing to measure, which give measured false and zero bytes.
 */
#include "platform/diskspace.h"

#include <filesystem>
#include <sys/statvfs.h>

#include "support/test_env.h"

using platform::volumeSpace;

class VolumeSpaceTest : public testsupport::TempEnv {};

TEST_F(VolumeSpaceTest, MeasuresTheNearestExistingFolder) {
  const std::string here = root() + "app";
  // An existing folder is measured as given, with its trailing slash kept, while a missing tail
  // (slash or not) falls back to here.
  struct Case {
    std::string path;
    std::string measured;
  } cases[] = {
      {here, here},
      {here + "/", here + "/"},
      {here + "/missing/deeper/still", here},
      {here + "/missing/", here},
  };
  for (const Case& c : cases) {
    const platform::VolumeSpace v = volumeSpace(c.path);
    EXPECT_TRUE(v.measured) << c.path;
    EXPECT_EQ(v.folder, c.measured) << c.path;
  }
}

TEST_F(VolumeSpaceTest, FiguresAgreeWithTheFileSystem) {
  // A missing folder under root() is measured at root(), so statvfs there must report the same
  // figures.
  const platform::VolumeSpace v = volumeSpace(root() + "no/such/folder");
  struct statvfs st {};
  ASSERT_EQ(statvfs(root().c_str(), &st), 0);
  EXPECT_EQ(v.fragmentSize, st.f_frsize);
  EXPECT_EQ(v.totalFragments, st.f_blocks);
  EXPECT_EQ(v.totalBytes, uint64_t{st.f_blocks} * st.f_frsize);
  EXPECT_GT(v.totalBytes, 0u);
  EXPECT_LE(v.availableBytes, v.freeBytes);
  EXPECT_LE(v.freeBytes, v.totalBytes);
}

TEST_F(VolumeSpaceTest, NothingToMeasure) {
  for (const std::string path : {"", "E:", "no-such-relative/folder"}) {
    const platform::VolumeSpace v = volumeSpace(path);
    EXPECT_FALSE(v.measured) << path;
    EXPECT_EQ(v.availableBytes, 0u) << path;
    EXPECT_EQ(v.totalBytes, 0u) << path;
  }
}
