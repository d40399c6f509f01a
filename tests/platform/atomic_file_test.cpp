#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/test_env.h"

namespace fs = std::filesystem;
using platform::AtomicFileWriter;
using testsupport::readFile;
using testsupport::writeFile;

class AtomicFileTest : public testsupport::TempEnv {
 protected:
  std::string folder() const { return root() + "out/"; }
  void SetUp() override {
    TempEnv::SetUp();
    fs::create_directories(folder());
  }
  std::vector<std::string> names() const { return testsupport::filesIn(folder()); }
  int openSource(const std::string& bytes) {
    writeFile(root() + "source", bytes);
    return ::open((root() + "source").c_str(), O_RDONLY | O_CLOEXEC);
  }
};

TEST_F(AtomicFileTest, BlocksAndCopiedRangesMakeTheFileOnCommit) {
  const std::string target = folder() + "track.wav";
  writeFile(target, "old");
  const int in = openSource("HEADERsamplesTAIL");
  AtomicFileWriter out(target);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out.copyFrom(in, 0, 6));
  EXPECT_TRUE(out.write(std::string_view("SAMPLES")));
  EXPECT_TRUE(out.copyFrom(in, 13, 4));
  EXPECT_TRUE(out.setMode(0640));
  EXPECT_EQ(readFile(target), "old");  // nothing shows before the commit
  EXPECT_TRUE(out.commit());
  ::close(in);
  EXPECT_EQ(readFile(target), "HEADERSAMPLESTAIL");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(names(), std::vector<std::string>{"track.wav"});
  EXPECT_FALSE(out.write(std::string_view("late")));
}

TEST_F(AtomicFileTest, NewFileGetsTheUsualPermissions) {
  const mode_t old = ::umask(022);
  {
    AtomicFileWriter out(folder() + "new.ini");
    EXPECT_TRUE(out.write(std::string_view("x")) && out.commit());
  }
  ::umask(old);
  EXPECT_EQ(fs::status(folder() + "new.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(AtomicFileTest, UncommittedOrFailedWritesLeaveTheTargetAsItWas) {
  const std::string target = folder() + "track.wav";
  struct Case {
    const char* name;
    std::function<void(AtomicFileWriter&, int)> steps;
  } cases[] = {
      {"dropped before the commit",
       [](AtomicFileWriter& out, int) { EXPECT_TRUE(out.write(std::string_view("new"))); }},
      {"copy past the end of the source",
       [](AtomicFileWriter& out, int in) {
         EXPECT_FALSE(out.copyFrom(in, 2, 100));
         EXPECT_FALSE(out.ok());
         EXPECT_FALSE(out.write(std::string_view("more")));
         EXPECT_FALSE(out.commit());
       }},
      {"copy from a file that is not open",
       [](AtomicFileWriter& out, int) {
         EXPECT_FALSE(out.copyFrom(-1, 0, 1));
         EXPECT_FALSE(out.commit());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(target, "old");
    const int in = openSource("0123456789");
    {
      AtomicFileWriter out(target);
      ASSERT_TRUE(out.ok());
      c.steps(out, in);
    }
    ::close(in);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"track.wav"});
  }
}

TEST_F(AtomicFileTest, RefusesTargetsItCannotPlace) {
  writeFile(root() + "afile", "x");
  for (const std::string& target :
       {std::string(), std::string("relative.ini"), folder(), root() + "afile/x.ini",
        root() + "missing/x.ini"}) {
    SCOPED_TRACE(target);
    AtomicFileWriter out(target);
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(out.write(std::string_view("x")));
    EXPECT_FALSE(out.commit());
  }
  EXPECT_FALSE(fs::exists("relative.ini"));
  EXPECT_TRUE(names().empty());
}
