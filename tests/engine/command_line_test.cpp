#include <QDir>
#include <gtest/gtest.h>

#include "engine/command_line.h"
#include "support/cd_image.h"
#include "support/test_env.h"

using corvane::planStart;

namespace {

std::string cwd() { return QDir::currentPath().toStdString(); }

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  bool newInstance;
  std::string instanceNumber;
  std::vector<std::string> handOver;  // "@/" stands for the current folder
};

std::vector<std::string> resolved(std::vector<std::string> lines) {
  for (std::string& line : lines)
    if (line.rfind("@/", 0) == 0) line = cwd() + line.substr(1);
  return lines;
}

}  // namespace

class CommandLineTest : public testsupport::TempEnv {};

TEST_F(CommandLineTest, ArgumentsGiveTheKindOfStartAndTheHandedOverLines) {
  testsupport::SetDrives({{"E:", "/dev/sr7"}});
  const std::vector<StartCase> cases = {
      {"no arguments", {}, false, "", {}},
      {"an extra instance", {"-newinst-3"}, true, "3", {}},
      {"its number apart", {"-newinst-", " 2 "}, true, "2", {}},
      {"upper case is a path", {"-NEWINST-3"}, false, "", {"@/-NEWINST-3"}},
      // The switch is followed by digits only: anything else is a file.
      {"a file named like the switch", {"-newinst-1.wav"}, false, "", {"@/-newinst-1.wav"}},
      {"the switch with a file after it", {"-newinst-1", "a.wav"}, false, "",
       {"@/-newinst-1", "@/a.wav"}},
      {"the switch without a number", {"-newinst-"}, false, "", {"@/-newinst-"}},
      {"a path", {"/music/a b.wav"}, false, "", {"/music/a b.wav"}},
      {"a folder with a dot", {"/my.music/song.wav"}, false, "", {"/my.music/song.wav"}},
      {"several paths",
       {"/music/one.wav", "E:\\Track02.cda", "rel/two.wav", "  "},
       false,
       "",
       {"/music/one.wav", "E:\\Track02.cda", "@/rel/two.wav"}},
      {"a drive", {"E:"}, false, "", {"E:"}},
      {"a drive of lower case", {"e:\\Track02.cda"}, false, "", {"e:\\Track02.cda"}},
      // Only a letter, ":" and then "\" or nothing is a drive path; any other
      // relative name is a file of the caller's folder.
      {"a colon as a name's second character", {"5:00 am.wav"}, false, "", {"@/5:00 am.wav"}},
      {"a letter and a colon, then a name", {"E:x.wav"}, false, "", {"@/E:x.wav"}},
      {"a letter and a colon, then a slash", {"E:/x.wav"}, false, "", {"@/E:/x.wav"}},
      {"a colon after a digit alone", {"5:"}, false, "", {"@/5:"}},
      // ".." after a link leaves the folder the link leads to: the name stays
      // as given, for the system to read.
      {"a way back through a link", {"link/../a.wav"}, false, "", {"@/link/../a.wav"}},
      // A file's name may begin or end with a blank; a drive text's may not.
      {"blanks of a name", {" lead.wav", "/music/trail.wav "}, false, "",
       {"@/ lead.wav", "/music/trail.wav "}},
      {"blanks around a drive", {" E:\\ "}, false, "", {"E:\\"}},
      {"a CD device", {"/dev/sr7"}, false, "", {"E:\\"}},
      {"a CD address", {"cdda:///dev/sr7"}, false, "", {"E:\\"}},
      {"an unknown CD address", {"cdda://sr9"}, false, "", {"cdda://sr9"}},
      // Each chosen track goes over as that track, once; never the whole disc.
      {"two tracks of a CD", {"cdda://sr7/Track%201.wav", "cdda://sr7/Track%202.wav"}, false, "",
       {"E:\\Track01.cda", "E:\\Track02.cda"}},
      {"tracks where the desktop mounts a CD",
       {"/run/user/1000/gvfs/cdda:host=sr7/Track 3.wav", "/run/user/1000/gvfs/cdda:host=sr7"},
       false, "", {"E:\\Track03.cda", "E:\\"}},
      {"another file of a CD", {"cdda://sr7/cover.jpg"}, false, "", {"cdda://sr7/cover.jpg"}},
      {"a track of a CD of no drive", {"/run/user/1000/gvfs/cdda:host=sr9/Track 1.wav"}, false, "",
       {"/run/user/1000/gvfs/cdda:host=sr9/Track 1.wav"}},
  };
  for (const StartCase& c : cases) {
    const corvane::StartPlan plan = planStart(c.args);
    EXPECT_EQ(plan.newInstance, c.newInstance) << c.name;
    EXPECT_EQ(plan.instanceNumber, c.instanceNumber) << c.name;
    EXPECT_EQ(plan.handOver, resolved(c.handOver)) << c.name;
  }
}

// A relative path is made absolute against the folder the start was given it
// in; when that folder is gone (removed since), the path names no file and
// is not handed over, never made absolute against another folder. Absolute
// and drive paths go over as ever.
TEST_F(CommandLineTest, ARelativePathFromAFolderThatIsGoneIsNotHandedOver) {
  testsupport::SetDrives({{"E:", "/dev/sr7"}});
  const corvane::StartPlan plan = [&] {
    testsupport::InRemovedFolder removed(root() + "b");
    return planStart({"x.wav", "/music/a.wav", "E:\\Track02.cda", "../y.wav"});
  }();
  EXPECT_EQ(plan.handOver, (std::vector<std::string>{"/music/a.wav", "E:\\Track02.cda"}));
  EXPECT_EQ(plan.unresolved, (std::vector<std::pair<std::string, std::string>>{
                                 {"x.wav", "No such file or directory"},
                                 {"../y.wav", "No such file or directory"}}));
}
