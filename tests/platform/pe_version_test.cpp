/*
 * Checks ReadFileVersion, which reads the fixed version block out of a PE image's version
 * resource, against images that BuildPe builds in memory and that are then written to a temporary
 * folder. The builder reports the offset of each structure it lays out. Cases can therefore cut
 * the image or overwrite a 32-bit field at a known place, and each expects no version rather than
 * a wrong one.
 */
#include "platform/pe_version.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/pe_builder.h"
#include "support/test_env.h"

using platform::FileVersion;
using platform::ReadFileVersion;
using testsupport::BuildPe;
using testsupport::PeImage;
using testsupport::PutU32;
using testsupport::TempEnv;
using testsupport::writeFile;

namespace {

class PeVersionTest : public TempEnv {
 protected:
  // Every call writes over the same file.dll under the test's root, so each result reflects only
  // the bytes just given.
  std::optional<FileVersion> versionOf(const std::string& bytes) {
    const std::string path = root() + "file.dll";
    writeFile(path, bytes);
    return ReadFileVersion(path);
  }
};

TEST_F(PeVersionTest, ReadsTheFixedBlockOfBothKinds) {
  for (bool plus : {false, true}) {
    // The four parts pack two to a 32-bit word, high half first: 4 and 60 give 0x0004003C, and
    // 1021 and 7 give 0x03FD0007.
    const PeImage image = BuildPe({plus, std::array<uint16_t, 4>{4, 60, 1021, 7}});
    EXPECT_EQ(versionOf(image.bytes), (FileVersion{0x0004003C, 0x03FD0007})) << "PE32+ " << plus;
  }
}

TEST_F(PeVersionTest, ContentCountsNotTheName) {
  const std::string bytes = BuildPe({false, std::array<uint16_t, 4>{1, 0, 0, 0}}).bytes;
  for (const char* name : {"apix.vxd", "no extension", "readme.txt"}) {
    writeFile(root() + name, bytes);
    EXPECT_TRUE(ReadFileVersion(root() + name).has_value()) << name;
  }
  // A file that opens with the same two letters but holds only text after them must be rejected by
  // its content, whatever its name.
  writeFile(root() + "text.dll", "MZ but only words, nothing more to it\r\n");
  EXPECT_FALSE(ReadFileVersion(root() + "text.dll").has_value());
}

TEST_F(PeVersionTest, NoVersionWhereThereIsNone) {
  EXPECT_FALSE(versionOf(BuildPe({false, std::nullopt}).bytes)) << "no resource section entry";
  EXPECT_FALSE(ReadFileVersion(root() + "missing.dll"));
  // A folder and a FIFO that have a library's name are not regular files, and neither gives a
  // version.
  std::filesystem::create_directories(root() + "folder.dll");
  EXPECT_FALSE(ReadFileVersion(root() + "folder.dll"));
  ASSERT_EQ(::mkfifo((root() + "pipe.dll").c_str(), 0600), 0);
  EXPECT_FALSE(ReadFileVersion(root() + "pipe.dll")) << "a FIFO is not waited on";
  EXPECT_FALSE(versionOf(""));
}

// A cut anywhere before the end of the fixed block leaves no version.
TEST_F(PeVersionTest, CutFilesGiveNoVersion) {
  for (bool plus : {false, true}) {
    const PeImage image = BuildPe({plus, std::array<uint16_t, 4>{4, 60, 1021, 0}});
    // The cuts fall inside each structure in turn: the DOS header, then the PE header, optional
    // header, section table, resource directories, data entry and version info, and finally the
    // fixed block itself.
    for (size_t cut : {size_t{1}, size_t{0x3C}, image.peHeader + 2, image.optionalHeader + 1,
                       image.optionalHeader + 100, image.sectionTable + 20, image.resources + 8,
                       image.nameDirectory + 4, image.dataEntry + 6, image.versionInfo + 3,
                       image.fixedInfo + 10, image.fixedInfo + 51})
      EXPECT_FALSE(versionOf(image.bytes.substr(0, cut))) << "cut at " << cut << " plus " << plus;
  }
}

TEST_F(PeVersionTest, DamagedFieldsGiveNoVersion) {
  const PeImage good = BuildPe({false, std::array<uint16_t, 4>{4, 60, 1021, 0}});
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    size_t offset2 = 0;  // a second field to set, when not 0
    uint32_t value2 = 0;
  };
  const Case cases[] = {
      {"PE header offset past the end", 0x3C, 0xFFFFFFF0},
      {"section's file offset past the end", good.sectionTable + 20, 0x7FFFFFFF},
      {"resource directory RVA in no section", good.optionalHeader + 96 + 16, 0x9000},
      {"version data RVA past the section", good.dataEntry, 0xFFFFFF00},
      {"name directory pointing at the root itself", good.resources + 20, 0x80000000},
      {"language level pointing at a directory", good.nameDirectory + 20, 0x80000000 | 0x18},
      {"entry count beyond the file", good.resources + 12, 0xFFFFFFFF, good.resources + 16, 17},
      {"no fixed block signature", good.fixedInfo, 0x12345678},
      {"no fixed block (value length 0)", good.versionInfo, 92},
  };
  // Each case starts from a fresh copy of the good image, so only its one or two changed fields
  // differ from it.
  for (const Case& c : cases) {
    std::string bytes = good.bytes;
    PutU32(bytes, c.offset, c.value);
    if (c.offset2 != 0) PutU32(bytes, c.offset2, c.value2);
    EXPECT_FALSE(versionOf(bytes)) << c.what;
  }
}

}  // namespace
