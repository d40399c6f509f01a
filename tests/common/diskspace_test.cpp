/*
 * Tests the disk-space helpers: byte counts formatted in two locales, a ripped track's size from
 * its length, free and total space for folders that are not there yet, cluster figures capped to
 * 32 bits, and the system's reason why a folder takes no new file. TempEnv supplies root() and
 * appFolder(). FileSizeLimit shrinks the room a write may use, and runAsOrdinaryUser drops
 * privileges for one call.
 */
#include "common/diskspace.h"

#include <QLocale>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/statvfs.h>

#include "support/file_size_limit.h"
#include "support/processes.h"
#include "support/test_env.h"

using namespace corvane;

// For example, 1,024,000 bytes is 1024000 / 1048576 ≈ 0.977 MB, shown with two decimals as 0.98MB;
// German only swaps the decimal mark.
TEST(FormatBytes, ScalesAndRoundsByTheTable) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  constexpr uint64_t GiB = uint64_t{1} << 30;
  struct Case {
    uint64_t bytes;
    const char* english;
    const char* german;
  } cases[] = {
      {0, "0 bytes", "0 bytes"},
      {1023, "1,023 bytes", "1.023 bytes"},
      {1024, "1.00KB", "1,00KB"},
      {10239, "10.00KB", "10,00KB"},  // k just below 10, rounded up in its own format
      {10240, "10.0KB", "10,0KB"},
      {102400, "100KB", "100KB"},
      {1023999, "1000KB", "1000KB"},  // no grouping outside the byte count
      {1024000, "0.98MB", "0,98MB"},
      {10240000, "9.8MB", "9,8MB"},
      {102400000, "98MB", "98MB"},
      {1024000000, "0.95GB", "0,95GB"},
      {20 * GiB, "20.00GB", "20,00GB"},
      {3000 * GiB, "3000.00GB", "3000,00GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatBytes(c.bytes, english), c.english) << c.bytes;
    EXPECT_EQ(FormatBytes(c.bytes, german), c.german) << c.bytes;
  }
}

TEST(FormatBytes, GroupsTheByteCountEvenInTheCLocale) {
  // QLocale::c() omits group separators by default, so this checks that the byte count is grouped
  // regardless.
  EXPECT_EQ(FormatBytes(1023, QLocale::c()), "1,023 bytes");
}

// A track's length counts 1000 / 75 ms a sector, the fraction dropped; its
// rip is the 44-byte header and 2,352 bytes a sector.
TEST(RippedTrackBytes, AreTheBytesOfTheRipOfEverySector) {
  for (int64_t sectors : {0, 1, 2, 3, 74, 75, 13500, 333000}) {
    // ms is truncated: 74 sectors give 74000 / 75 = 986 ms, yet RippedTrackBytes(986) must still
    // count 74 sectors, not 73.
    const int64_t ms = sectors * 1000 / 75;
    EXPECT_EQ(RippedTrackBytes(ms), 44 + static_cast<uint64_t>(sectors) * 2352) << sectors;
  }
  // 180000 ms is 13500 sectors; 13500 × 2352 + 44 = 31,752,044.
  EXPECT_EQ(RippedTrackBytes(180000), 31'752'044u);  // three minutes
}

class DiskSpaceTest : public testsupport::TempEnv {};

TEST_F(DiskSpaceTest, FreeSpaceOfAFolderStillToBeMadeIsThatOfItsParent) {
  // Music/Album/ is not created, so the answer must come from an existing ancestor.
  const uint64_t free = GetFreeSpace(appFolder() + "Music/Album/");
  EXPECT_GT(free, 0u);
  clsDiskSpace disk;
  disk.DiskSpaceInfoEx(appFolder());
  EXPECT_LE(free, disk.TotalSpaceEx());
  EXPECT_EQ(disk.UsedSpaceEx(), disk.TotalSpaceEx() - disk.FreeSpaceEx());
  EXPECT_LE(disk.BytesFreeToCaller(), disk.FreeSpaceEx());
}

TEST_F(DiskSpaceTest, FreeSpaceOfNothingIsZero) {
  EXPECT_EQ(GetFreeSpace(""), 0u);
  EXPECT_EQ(GetFreeSpace("E:"), 0u);
  clsDiskSpace disk;
  disk.DiskSpaceInfoEx(root());
  disk.DiskSpaceInfo(root());
  // The empty-path calls come last, so they must clear whatever the root() calls filled in.
  disk.DiskSpaceInfoEx("");
  disk.DiskSpaceInfo("");
  EXPECT_EQ(disk.TotalSpaceEx(), 0u);
  EXPECT_EQ(disk.FreeSpaceEx(), 0u);
  EXPECT_EQ(disk.BytesFreeToCaller(), 0u);
  EXPECT_EQ(disk.SectorsPerCluster(), 0);
  EXPECT_EQ(disk.BytesPerSector(), 0);
  EXPECT_EQ(disk.TotalNumClusters(), 0);
  EXPECT_EQ(disk.TotalSpace(), "0");
  EXPECT_EQ(disk.freeSpace(), "0");
}

TEST_F(DiskSpaceTest, ClusterFiguresAreCappedAt32Bits) {
  struct statvfs st {};
  ASSERT_EQ(statvfs(root().c_str(), &st), 0);
  clsDiskSpace disk;
  disk.DiskSpaceInfo(root());
  const uint64_t total = uint64_t{st.f_blocks} * st.f_frsize;
  // 2,147,483,647; a disk larger than that has its byte total clamped here.
  const uint64_t cap = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(disk.BytesPerSector(), static_cast<int32_t>(st.f_frsize));
  // statvfs has no clusters, so each fragment counts as a sector and a cluster holds one.
  EXPECT_EQ(disk.SectorsPerCluster(), 1);
  EXPECT_EQ(disk.TotalSpace(), std::to_string(std::min(total, cap)));
  EXPECT_EQ(disk.TotalNumClusters(), static_cast<int32_t>(std::min<uint64_t>(st.f_blocks, cap)));
}

// Why a folder takes no new file, in the system's words; nothing is left in it.
TEST_F(DiskSpaceTest, AFolderThatTakesNoFileSaysWhy) {
  const std::string folder = root() + "out/";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(FolderWriteProblem(folder), "");
  EXPECT_EQ(FolderWriteProblem(root() + "out"), "");
  // The expected texts are the strerror wording for ENOENT and, below, EFBIG.
  EXPECT_EQ(FolderWriteProblem(root() + "missing/"), "No such file or directory");
  {
    testsupport::FileSizeLimit full(1000);  // a disk with less than a block left
    EXPECT_EQ(FolderWriteProblem(folder), "File too large");
  }
  // The probe file must be gone even after a failed write.
  EXPECT_TRUE(testsupport::filesIn(folder).empty());

  // A read-only folder, for a user who may not write it.
  namespace fs = std::filesystem;
  // Opening both levels to all lets the ordinary user reach the read-only folder.
  for (const std::string& path : {root(), folder}) fs::permissions(path, fs::perms::all);
  fs::create_directories(folder + "read only");
  fs::permissions(folder + "read only", fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
  const std::optional<bool> refused = testsupport::runAsOrdinaryUser([&] {
    return FolderWriteProblem(folder + "read only") == "Permission denied" &&
           FolderWriteProblem(folder).empty();
  });
  // No value means no ordinary user was available, so the test skips rather than fails.
  if (!refused) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_TRUE(*refused);
  EXPECT_TRUE(testsupport::filesIn(folder + "read only").empty());
}
