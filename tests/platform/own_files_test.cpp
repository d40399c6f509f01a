// The one way of opening what the suite writes, through each kind of writer
// the suite has: what another user puts under a name the suite writes (a
// link to a file of the user's, a dangling link, a folder), and a FIFO or a
// folder under that name, takes nothing of the user's, holds nothing up, and
// is told as what it is; the user's own links are followed as ever.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/atomic_file.h"
#include "platform/fileio.h"
#include "platform/path_text.h"
#include "platform/profile.h"
#include "platform/textfile.h"
#include "support/pipes.h"
#include "support/processes.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The user who is "another user" in these tests; only root can give a file
// to another user, so the cases that need one run as root only.
constexpr uid_t kOther = 65534;

std::string userName(uid_t user) {
  const passwd* entry = ::getpwuid(user);
  return entry ? entry->pw_name : std::to_string(user);
}

std::string othersText(const std::string& path) {
  return platform::shownPath(path) + " belongs to another user (" + userName(kOther) + ")";
}

// What a folder holds, each entry with what it is: a file's bytes, a link's
// target, or its kind.
std::map<std::string, std::string> entriesOf(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string path = entry.path();
    const fs::file_status st = fs::symlink_status(path, ec);
    std::string what;
    if (fs::is_symlink(st)) what = "link to " + fs::read_symlink(path, ec).string();
    else if (fs::is_regular_file(st)) what = readFile(path);
    else if (fs::is_directory(st)) what = "folder";
    else if (fs::is_fifo(st)) what = "fifo";
    entries[entry.path().filename()] = what;
  }
  return entries;
}

}  // namespace

class OwnFilesTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    fs::create_directories(shared());
    // A folder that everyone may write, as a shared output folder is.
    fs::permissions(shared(), fs::perms::all | fs::perms::sticky_bit);
    fs::create_directories(victim());
    writeFile(victim() + "diary.txt", "the user's diary");
    fs::create_directories(elsewhere());
  }
  std::string shared() const { return root() + "shared/"; }
  std::string victim() const { return root() + "victim/"; }
  std::string elsewhere() const { return root() + "elsewhere/"; }
};

// Every kind of writer × what can be under its name. Each writer is called
// on a thread of its own that a FIFO could hold, and must return by itself.
TEST_F(OwnFilesTest, EveryWriterTakesNothingOfTheUsersThroughWhatIsUnderItsName) {
  const bool asRoot = ::geteuid() == 0;
  enum class Kind { Append, Replace, NewOutput, Folder };
  struct Writer {
    const char* name;
    Kind kind;
    const char* entry;  // the name under which it writes in the shared folder
    // Writes at `path`: true when it wrote; `fault` the words of a failure
    // where the writer has them.
    std::function<bool(const std::string& path, std::string& fault)> write;
    // Where what it wrote is to be found when it went to `path`.
    std::function<std::string(const std::string& path)> written;
  };
  auto same = [](const std::string& path) { return path; };
  const Writer writers[] = {
      {"a list appended to (the play list, tovrt.tmp, plist.dat)", Kind::Append, "list.m3u",
       [](const std::string& path, std::string& fault) {
         return platform::appendLineLocked(path, "/music/one.mp3", &fault);
       },
       same},
      {"the play list the user chose to replace", Kind::Append, "list.m3u",
       [](const std::string& path, std::string& fault) {
         return platform::appendLineLocked(path, "/music/one.mp3", &fault, true);
       },
       same},
      {"a settings file (corvane.ini, cdplayer.ini's values)", Kind::Replace, "corvane.ini",
       [](const std::string& path, std::string&) {
         return platform::writeString(path, "options", "make_pl", "1");
       },
       same},
      {"a file written whole (cvtag.dat, the saved hand-over list)", Kind::Replace, "cvtag.dat",
       [](const std::string& path, std::string&) {
         return platform::writeTextFile(path, {"[Tags]", "entry"});
       },
       same},
      {"a file replaced on the user's word (the record-over take)", Kind::Replace, "take.wav",
       [](const std::string& path, std::string& fault) {
         platform::AtomicFileWriter out(path);
         const bool written = out.write(std::string_view("RIFF")) && out.commit();
         fault = out.fault();
         return written;
       },
       same},
      {"a new output (a WAV or MP3 file)", Kind::NewOutput, "song.mp3",
       [this](const std::string& path, std::string&) {
         platform::AtomicFileWriter out(path, [this] { return shared() + "songTmp01.mp3"; });
         return out.write(std::string_view("ID3")) && out.commit();
       },
       same},
      {"a folder of the rename template", Kind::Folder, "Abs",
       [](const std::string& path, std::string& fault) {
         const std::string folder = platform::ownFolder(path, &fault);
         if (folder.empty()) return false;
         const int fd = platform::openOwnFile(folder + "/TitleB.mp3", O_WRONLY | O_CREAT | O_EXCL,
                                              0666, &fault);
         if (fd < 0) return false;
         ::close(fd);
         return true;
       },
       [](const std::string& path) { return path + "/TitleB.mp3"; }},
  };
  enum class Planted { OthersLink, OthersDanglingLink, Fifo, Folder, OthersFolder, OwnLink };
  struct Case {
    const char* name;
    Planted planted;
    bool othersOwn;  // made by another user: as root only
  } cases[] = {
      {"another user's link to a file of the user's", Planted::OthersLink, true},
      {"another user's link that leads nowhere", Planted::OthersDanglingLink, true},
      {"a FIFO", Planted::Fifo, false},
      {"a folder", Planted::Folder, false},
      {"another user's folder", Planted::OthersFolder, true},
      {"the user's own link into a folder of the user's", Planted::OwnLink, false},
  };
  for (const Writer& w : writers) {
    for (const Case& c : cases) {
      if (c.othersOwn && !asRoot) continue;
      SCOPED_TRACE(std::string(w.name) + ", " + c.name);
      fs::remove_all(shared());
      fs::create_directories(shared());
      fs::remove_all(elsewhere());
      fs::create_directories(elsewhere());
      const std::string path = shared() + w.entry;
      const std::string own = elsewhere() + w.entry;
      switch (c.planted) {
        case Planted::OthersLink:
          fs::create_symlink(victim() + "diary.txt", path);
          break;
        case Planted::OthersDanglingLink:
          fs::create_symlink(victim() + "new.txt", path);
          break;
        case Planted::Fifo:
          ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
          break;
        case Planted::Folder:
        case Planted::OthersFolder:
          fs::create_directories(path);
          fs::permissions(path, fs::perms::all);
          break;
        case Planted::OwnLink:
          // A folder of the user's kept elsewhere, reached by a link of theirs.
          if (w.kind == Kind::Folder) fs::create_directories(own);
          fs::create_symlink(own, path);
          break;
      }
      if (c.othersOwn) {
        ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0);
      }
      const std::map<std::string, std::string> victimBefore = entriesOf(victim());
      const std::map<std::string, std::string> planted = entriesOf(shared());

      bool wrote = false;
      std::string fault;
      errno = 0;
      int error = 0;
      EXPECT_TRUE(testsupport::returnsWithoutAPeer(path, [&] {
        wrote = w.write(path, fault);
        error = errno;
      })) << "it waits for the other end of a FIFO";

      EXPECT_EQ(entriesOf(victim()), victimBefore) << "nothing of the user's is written";
      const std::map<std::string, std::string> after = entriesOf(shared());
      if (w.kind == Kind::NewOutput) {
        // A new output never replaces: whatever is under its name is a taken
        // name, and the output takes the next.
        EXPECT_TRUE(wrote);
        EXPECT_EQ(after.at(w.entry), planted.at(w.entry));
        EXPECT_EQ(after.at("songTmp01.mp3"), "ID3");
        continue;
      }
      if (c.planted == Planted::OwnLink) {
        EXPECT_TRUE(wrote) << "the user's own link is followed";
        EXPECT_EQ(after, planted) << "the link stays a link";
        EXPECT_TRUE(fs::is_regular_file(w.written(own)));
        continue;
      }
      if (c.planted == Planted::Folder && w.kind == Kind::Folder) {
        EXPECT_TRUE(wrote) << "a folder of the user's own is gone into";
        EXPECT_TRUE(fs::is_regular_file(w.written(path)));
        continue;
      }
      if (std::string(w.name).starts_with("the play list") &&
          (c.planted == Planted::OthersLink || c.planted == Planted::OthersDanglingLink)) {
        // The user chose to replace what has the name: the link itself goes
        // (root may remove anything), never is what it leads to written.
        EXPECT_TRUE(wrote);
        EXPECT_EQ(after.at(w.entry), "/music/one.mp3\r\n");
        EXPECT_FALSE(fs::exists(victim() + "new.txt"));
        continue;
      }
      EXPECT_FALSE(wrote);
      EXPECT_EQ(after, planted) << "what has the name stays as it was";
      EXPECT_FALSE(fs::exists(victim() + "new.txt"));
      // The failure is told with its true reason; a settings file is read
      // before it is written, and what cannot be read is not written.
      if (std::string(w.name).starts_with("a settings")) continue;
      switch (c.planted) {
        case Planted::OthersLink:
        case Planted::OthersDanglingLink:
        case Planted::OthersFolder:
          EXPECT_EQ(error, EACCES);
          if (w.kind != Kind::Replace || !fault.empty()) {
            EXPECT_EQ(fault, othersText(path));
          }
          break;
        case Planted::Fifo:
          EXPECT_EQ(error, w.kind == Kind::Folder ? ENOTDIR : EINVAL);
          if (!fault.empty() && w.kind != Kind::Folder) {
            EXPECT_EQ(fault, platform::shownPath(path) + ": not a regular file");
          }
          break;
        case Planted::Folder:
          EXPECT_EQ(error, EISDIR);
          break;
        case Planted::OwnLink:
          break;
      }
    }
  }
}

// Where a shared folder keeps what another user has in it for them (a
// sticky folder of someone else's), neither their link under the play list
// the user chose to replace nor their file under a name the user saves over
// is replaced or written through: each is told as theirs.
TEST_F(OwnFilesTest, WhatASharedFolderKeepsForAnotherUserIsToldAsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  constexpr uid_t kThird = kOther - 1;
  fs::permissions(root(), fs::perms::all);
  fs::permissions(victim(), fs::perms::all);
  const std::string list = shared() + "playlist.m3u", take = shared() + "take.wav";
  const std::string diary = victim() + "diary.txt";
  fs::create_symlink(diary, list);
  writeFile(take, "their take");
  fs::permissions(take, fs::perms::all);
  for (const std::string& theirs : {list, take})
    ASSERT_EQ(::lchown(theirs.c_str(), kThird, kThird), 0);
  // The diary is the ordinary user's own, and theirs to write.
  ASSERT_EQ(::chown(diary.c_str(), kOther, kOther), 0);
  auto theirs = [&](const std::string& path) {
    return platform::shownPath(path) + " belongs to another user (" + userName(kThird) + ")";
  };
  const std::optional<bool> told = testsupport::runAsOrdinaryUser([&] {
    std::string listFault;
    const bool listRefused = !platform::appendLineLocked(list, "/music/one.mp3", &listFault, true) &&
                             errno == EACCES && listFault == theirs(list);
    platform::AtomicFileWriter out(take);
    const bool takeRefused = !out.ok() && out.fault() == theirs(take);
    return listRefused && takeRefused;
  });
  if (!told) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_TRUE(*told);
  EXPECT_EQ(readFile(diary), "the user's diary");
  EXPECT_TRUE(fs::is_symlink(list));
  EXPECT_EQ(readFile(take), "their take");
}

// The suite's own files are read without waiting: a FIFO under the name of
// the hand-over file, the list kept for the next start or a settings file
// is a file that cannot be read, and nothing waits for its writer.
TEST_F(OwnFilesTest, AFifoUnderTheNameOfAFileOfTheSuitesIsNeverWaitedFor) {
  const std::string fifo = appFolder() + "tovrt.tmp";
  struct Case {
    const char* reader;
    std::function<bool()> refused;
  } cases[] = {
      {"the bytes of a file (tovrt.tmp, tovrt.kept)",
       [&] {
         bool missing = true;
         return !platform::readFileBytes(fifo, &missing) && !missing;
       }},
      {"the take of the hand-over file", [&] { return !platform::takeFile(fifo); }},
      {"a settings value", [&] { return platform::readString(fifo, "options", "k").empty(); }},
      {"an append", [&] { return !platform::appendLineLocked(fifo, "/music/one.wav"); }},
      {"giving back the lines a killed take held", [&] {
         return platform::giveBackTakes(fifo) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    bool refused = false;
    EXPECT_TRUE(testsupport::returnsWithoutAPeer(fifo, [&] { refused = c.refused(); }));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(fs::is_fifo(fifo)) << "it stays where it is";
  }
}
