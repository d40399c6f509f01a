#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/textfile.h"
#include "support/processes.h"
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

TEST_F(AtomicFileTest, ALinkStaysAndTheFileItLeadsToIsReplaced) {
  const std::string real = root() + "real/";
  fs::create_directories(real);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, where it points
    std::string file;                                         // the file written
    bool existing;
  } cases[] = {
      {"absolute link", {{"a.ini", real + "a.ini"}}, real + "a.ini", true},
      {"relative link", {{"b.ini", "../real/b.ini"}}, real + "b.ini", true},
      {"chain of links", {{"c.ini", "c2.ini"}, {"c2.ini", real + "c.ini"}}, real + "c.ini", true},
      {"link to a file not made yet", {{"d.ini", "../real/d.ini"}}, real + "d.ini", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existing) writeFile(c.file, "old");
    for (const auto& [link, to] : c.links) fs::create_symlink(to, folder() + link);
    const std::string target = folder() + c.links.front().first;
    const auto linksBefore = names();
    auto temporaries = [&] {
      const auto in = testsupport::filesIn(real);
      return std::count_if(in.begin(), in.end(), [](const std::string& n) { return n[0] == '.'; });
    };
    AtomicFileWriter out(target);
    ASSERT_TRUE(out.write(std::string_view("new")));
    EXPECT_EQ(names(), linksBefore) << "no temporary beside the link";
    EXPECT_EQ(temporaries(), 1) << "the temporary is beside the real file";
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(readFile(c.file), "new");
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(folder() + link.first));
  }
}

TEST_F(AtomicFileTest, ALoopOfLinksIsNoTarget) {
  fs::create_symlink("b.ini", folder() + "a.ini");
  fs::create_symlink("a.ini", folder() + "b.ini");
  AtomicFileWriter out(folder() + "a.ini");
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.commit());
  EXPECT_EQ(names(), (std::vector<std::string>{"a.ini", "b.ini"}));
}

TEST_F(AtomicFileTest, AFileTheUserMayNotWriteIsNotReplaced) {
  // The user may write the folder, so renaming over the file would work.
  fs::permissions(root(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  fs::permissions(folder(), fs::perms::all);
  const std::string target = folder() + "corvane.ini";
  writeFile(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::optional<bool> written = testsupport::runAsOrdinaryUser([&] {
    AtomicFileWriter out(target);
    const bool refused = !out.ok();
    return !refused && out.write(std::string_view("new")) && out.commit();
  });
  if (!written) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_FALSE(*written);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"corvane.ini"});
}

TEST_F(AtomicFileTest, LinkOverGivesAFileASecondNameOrChangesNothing) {
  const std::string source = folder() + "cdplayer.ini";
  const std::string target = folder() + "cdplayer.BAC";
  const std::string real = root() + "real.BAC";
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string source, target;
    bool linked;
  } cases[] = {
      {"a file alone", [] {}, source, target, true},
      {"a link at the target leads to the file replaced",
       [&] { writeFile(real, "older"), fs::create_symlink(real, target); }, source, target, true},
      {"a relative source", [] {}, "cdplayer.ini", target, false},
      {"a relative target", [] {}, source, "cdplayer.BAC", false},
      {"no source", [&] { fs::remove(source); }, source, target, false},
      {"a folder as source", [&] { fs::remove(source), fs::create_directory(source); }, source,
       target, false},
      {"a source with another name", [&] { fs::create_hard_link(source, root() + "mine"); },
       source, target, false},
      {"a folder at the target", [&] { fs::create_directory(target); }, source, target, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    fs::remove(root() + "mine");
    fs::remove(real);
    fs::create_directories(folder());
    writeFile(source, "old");
    c.setUp();
    const auto before = names();
    const std::string realBefore = fs::exists(real) ? readFile(real) : "";
    EXPECT_EQ(platform::linkOver(c.source, c.target), c.linked);
    if (!c.linked) {
      EXPECT_EQ(names(), before);
      EXPECT_EQ(fs::exists(real) ? readFile(real) : "", realBefore);
      continue;
    }
    const std::string kept = fs::is_symlink(target) ? real : target;
    EXPECT_EQ(readFile(kept), "old");
    EXPECT_TRUE(fs::equivalent(source, kept));
    EXPECT_EQ(names(), (std::vector<std::string>{"cdplayer.BAC", "cdplayer.ini"}));
  }
}

TEST_F(AtomicFileTest, AFileTheUserMayNotWriteGetsNoSecondNameOverIt) {
  fs::permissions(root(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  fs::permissions(folder(), fs::perms::all);
  const std::string source = folder() + "cdplayer.ini";
  const std::string target = folder() + "cdplayer.BAC";
  writeFile(source, "new");
  writeFile(target, "old");
  fs::permissions(source, fs::perms::all);
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::optional<bool> linked =
      testsupport::runAsOrdinaryUser([&] { return platform::linkOver(source, target); });
  if (!linked) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_FALSE(*linked);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"cdplayer.BAC", "cdplayer.ini"}));
}

// A new output never replaces a file: not one that was there when it was
// begun, nor one that came under its name while it was written.
TEST_F(AtomicFileTest, ANewOutputTakesTheNextFreeNameWhenItsOwnWasTakenMeanwhile) {
  const std::string target = folder() + "Track01.wav";
  auto tmpNames = [this](int n) {
    return folder() + "Track01Tmp0" + std::to_string(n) + ".wav";
  };
  struct Case {
    const char* name;
    std::function<void()> whileWritten;  // what comes under the names meanwhile
    std::map<std::string, std::string> planted;
    bool withNext;
    std::string placed;  // "" when the commit fails
  } cases[] = {
      {"a free name", [] {}, {}, true, target},
      {"the name taken while written", [&] { writeFile(target, "take"); }, {{target, "take"}}, true,
       tmpNames(1)},
      {"the next name taken too",
       [&] { writeFile(target, "take"), writeFile(tmpNames(1), "other"); },
       {{target, "take"}, {tmpNames(1), "other"}}, true, tmpNames(2)},
      {"a link at the name is a taken name",
       [&] { fs::create_symlink(root() + "elsewhere.wav", target); }, {}, true, tmpNames(1)},
      {"no next name", [&] { writeFile(target, "take"); }, {{target, "take"}}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    fs::create_directories(folder());
    platform::NextName next;
    if (c.withNext) next = [&] {
      for (int n = 1;; ++n)
        if (!fs::exists(fs::symlink_status(tmpNames(n)))) return tmpNames(n);
    };
    AtomicFileWriter out(target, next);
    ASSERT_TRUE(out.write(std::string_view("ripped")));
    c.whileWritten();
    EXPECT_EQ(out.commit(), !c.placed.empty());
    EXPECT_EQ(out.placed(), c.placed);
    if (!c.placed.empty()) {
      EXPECT_EQ(readFile(c.placed), "ripped");
    }
    for (const auto& [path, bytes] : c.planted) EXPECT_EQ(readFile(path), bytes) << path;
    EXPECT_FALSE(fs::exists(root() + "elsewhere.wav")) << "a link is never followed";
    for (const std::string& name : names()) EXPECT_NE(name[0], '.') << "a temporary left: " << name;
  }
}

// The race itself: a file comes under the name at the last moment, between
// the choice of the name and the rename (the hook plants it there).
TEST_F(AtomicFileTest, AFileThatComesJustBeforeTheRenameIsKeptByteForByte) {
  const std::string target = folder() + "Track01.wav";
  writeFile(folder() + ".part", "ripped");
  int planted = 0;
  platform::setBeforePlacing([&](const std::string& name) {
    if (name == target && planted++ == 0) writeFile(target, "a take saved just now");
  });
  const std::string placed = platform::placeNewFile(
      folder() + ".part", target, [&] { return folder() + "Track01Tmp01.wav"; });
  platform::setBeforePlacing(nullptr);
  EXPECT_EQ(placed, folder() + "Track01Tmp01.wav");
  EXPECT_EQ(readFile(target), "a take saved just now");
  EXPECT_EQ(readFile(placed), "ripped");
  EXPECT_EQ(names(), (std::vector<std::string>{"Track01.wav", "Track01Tmp01.wav"}));
}

// Where the file system cannot refuse to replace by itself, a file is linked
// to its new name (refused when taken) and a folder claims its name first.
TEST_F(AtomicFileTest, RenamingByLinkingNeverReplaces) {
  struct Case {
    const char* name;
    bool folder;   // the source is a folder
    bool taken;    // something is at the target
    int result;
  } cases[] = {
      {"a file to a free name", false, false, 0},
      {"a file to a taken name", false, true, EEXIST},
      {"a folder to a free name", true, false, 0},
      {"a folder to a taken name", true, true, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    fs::create_directories(folder());
    const std::string source = folder() + "source", target = folder() + "target";
    if (c.folder) writeFile(source + "/inside", "new");
    else writeFile(source, "new");
    if (c.taken) writeFile(target, "old");
    EXPECT_EQ(platform::renameByLinking(source, target), c.result);
    if (c.result == 0) {
      EXPECT_FALSE(fs::exists(source));
      EXPECT_EQ(readFile(c.folder ? target + "/inside" : target), "new");
    } else {
      EXPECT_EQ(readFile(target), "old");
      EXPECT_EQ(readFile(c.folder ? source + "/inside" : source), "new");
    }
    EXPECT_EQ(names().size(), c.taken ? 2u : 1u);
  }
  EXPECT_EQ(platform::renameByLinking(folder() + "none", folder() + "x"), ENOENT);
}

// Where neither a rename that refuses to replace nor hard links can be had, a
// writer killed between claiming a name and the rename (just before the
// rename, or just after the claim, before its note tells the claim) leaves
// the claim (an empty file or folder) and its data under another name: the
// next sweep of
// the folder puts a new output under its name, wherever the writer kept it
// (a temporary beside it, or a file in a private folder of the writer's
// there, as an outside encoder writes), unless another file has taken the
// name since; then the data stays where it is, with the folder that holds
// it. What is no temporary of the writer's (a file or folder of the user's
// moved) no note may move: it stays whole where it was, and the claim goes,
// so that no empty file or folder is left under the name.
TEST_F(AtomicFileTest, AWriterKilledBetweenItsClaimAndItsRenameLosesNothing) {
  enum class Way { NewOutput, PrivateFolder, FolderMoved, FileMoved, FileMovedAway };
  struct Case {
    const char* name;
    Way way;
    bool takenSince;  // another file takes the claimed name before the sweep
    std::map<std::string, std::string> shown;  // what the folders show after the sweep
    size_t hidden;    // the hidden entries that stay (the data, its folder and its note)
  } cases[] = {
      {"a new output", Way::NewOutput, false, {{"song.mp3", "whole"}}, 0},
      {"a new output whose name another file took since", Way::NewOutput, true,
       {{"song.mp3", "another file"}}, 2},
      {"an output in the writer's private folder", Way::PrivateFolder, false,
       {{"song.mp3", "whole"}}, 0},
      {"an output in the writer's private folder whose name another file took since",
       Way::PrivateFolder, true, {{"song.mp3", "another file"}}, 3},
      {"a folder moved", Way::FolderMoved, false, {{"album/song.mp3", "whole"}}, 0},
      {"a file of the user's renamed", Way::FileMoved, false, {{"a.mp3", "whole"}}, 0},
      {"a file of the user's moved into another folder", Way::FileMovedAway, false,
       {{"a.mp3", "whole"}}, 0},
  };
  const std::string away = root() + "away/";
  for (const bool atClaim : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (atClaim ? ", killed just after its claim" : ", killed just before its rename"));
      fs::remove_all(folder());
      fs::remove_all(away);
      fs::create_directories(folder());
      fs::create_directories(away);
      const std::string target = folder() + "song.mp3";
      if (c.way == Way::FolderMoved) writeFile(folder() + "album/song.mp3", "whole");
      if (c.way == Way::FileMoved || c.way == Way::FileMovedAway) writeFile(folder() + "a.mp3", "whole");
      const std::string claim = c.way == Way::FolderMoved     ? folder() + "Album"
                                : c.way == Way::FileMoved     ? folder() + "Title.mp3"
                                : c.way == Way::FileMovedAway ? away + "Title.mp3"
                                                              : target;
      const pid_t writer = ::fork();
      if (writer == 0) {
        const auto kill = [](const std::string&) { std::raise(SIGKILL); };
        if (atClaim) platform::setPlacingWithoutLinks(true, {}, kill);
        else platform::setPlacingWithoutLinks(true, kill);
        if (c.way == Way::NewOutput) {
          AtomicFileWriter out(target, [] { return std::string(); });
          if (out.write(std::string_view("whole"))) out.commit();
        } else if (c.way == Way::PrivateFolder) {
          const std::string own = platform::makeScratchFolder(folder());
          writeFile(own + "/encoded", "whole");
          platform::renameWithoutReplacing(own + "/encoded", target);
        } else if (c.way == Way::FolderMoved) {
          platform::renameWithoutReplacing(folder() + "album", claim);
        } else {
          platform::renameWithoutReplacing(folder() + "a.mp3", claim);
        }
        ::_exit(1);
      }
      int status = -1;
      ASSERT_EQ(::waitpid(writer, &status, 0), writer);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed after its claim";
      ASSERT_TRUE(c.way == Way::FolderMoved ? fs::is_empty(claim) : fs::file_size(claim) == 0);
      if (c.takenSince) {
        fs::remove(target);
        writeFile(target, "another file");
      }

      if (c.way == Way::FileMovedAway) platform::removeRecordedTemporaries();
      else platform::removeStaleTemporaries(folder());
      std::map<std::string, std::string> shown;
      size_t hidden = 0;
      std::string data;
      for (const std::string& base : {folder(), away})
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
          const std::string path = entry.path().string(), name = path.substr(base.size());
          if (name.starts_with(".")) {
            ++hidden;  // a hidden entry, or one in a hidden folder
            if (entry.is_regular_file() && readFile(path) == "whole") data = name;
          } else if (entry.is_regular_file()) {
            shown[name] = readFile(path);
          }
        }
      EXPECT_EQ(shown, c.shown);
      EXPECT_EQ(hidden, c.hidden);
      if (c.takenSince) EXPECT_FALSE(data.empty()) << "the data is still there";
    }
  }
}

TEST_F(AtomicFileTest, ATargetWhoseNameIsAsLongAsANameCanBeIsWritten) {
  // 255 bytes: 85 characters of three bytes each, or 251 letters and ".mp3".
  std::string cjk;
  for (int i = 0; i < 85; ++i) cjk += "\xE6\x9B\xB2";
  for (const std::string& name : {std::string(251, 'A') + ".mp3", cjk}) {
    ASSERT_EQ(name.size(), 255u);
    const std::string temp = platform::scratchName(folder() + name, "tmp");
    EXPECT_EQ(temp.rfind(folder(), 0), 0u) << temp;
    EXPECT_LE(temp.size() - folder().size(), 80u) << "short, whatever the file's name";
    AtomicFileWriter out(folder() + name);
    EXPECT_TRUE(out.write(std::string_view("whole")) && out.commit());
    EXPECT_EQ(readFile(folder() + name), "whole");
  }
  EXPECT_EQ(names().size(), 2u);
}

namespace {

// The fields of a name that ownName gives: the machine, the boot, the
// process, its start and the counter.
std::vector<std::string> fieldsOf(const std::string& name, const std::string& kind) {
  const std::string prefix = ".corvane-" + kind + "-";
  EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
  std::vector<std::string> fields;
  std::string rest = name.substr(prefix.size());
  for (size_t dash; (dash = rest.find('-')) != std::string::npos; rest.erase(0, dash + 1))
    fields.push_back(rest.substr(0, dash));
  fields.push_back(rest);
  EXPECT_EQ(fields.size(), 5u) << name;
  return fields;
}

std::string nameOf(const std::string& kind, const std::vector<std::string>& fields) {
  std::string name = ".corvane-" + kind;
  for (const std::string& field : fields) name += "-" + field;
  return name;
}

std::string hexOf(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// A process that runs until it is told to end, and the name of a temporary
// it would write.
class Writer {
 public:
  Writer() {
    int named[2];
    if (::pipe(named) != 0 || ::pipe(end_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(named[0]);
      ::close(end_[1]);
      const std::string name = platform::ownName("tmp");
      char c;
      const bool told = ::write(named[1], name.data(), name.size()) == ssize_t(name.size());
      ::close(named[1]);
      _exit(told && ::read(end_[0], &c, 1) >= 0 ? 0 : 1);
    }
    ::close(named[1]);
    ::close(end_[0]);
    char buffer[256];
    ssize_t n;
    while ((n = ::read(named[0], buffer, sizeof buffer)) > 0) name_.append(buffer, size_t(n));
    ::close(named[0]);
  }
  ~Writer() { end(); }
  void end() {
    if (pid_ <= 0) return;
    endUnreaped();
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // Ends the process but leaves it to be reaped (a zombie) until end().
  void endUnreaped() {
    if (end_[1] < 0) return;
    ::close(end_[1]);
    end_[1] = -1;
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  int end_[2] = {-1, -1};
  std::string name_;
};

}  // namespace

// A name the suite gives its own file ends in a random part: another user
// who reads this process's number and start from /proc, and plants links
// and FIFOs under the names that would come next were it a counter, takes
// none of them, and nothing is written through what they planted.
TEST_F(AtomicFileTest, NoNameOfTheSuitesOwnCanBeForetold) {
  const std::vector<std::string> seen = fieldsOf(platform::ownName("tmp"), "tmp");
  EXPECT_EQ(seen[4].size(), 16u);
  EXPECT_NE(fieldsOf(platform::ownName("tmp"), "tmp")[4], fieldsOf(platform::ownName("tmp"), "tmp")[4]);
  const std::string victim = root() + "victim.txt";
  writeFile(victim, "victim");
  const uint64_t last = std::stoull(seen[4], nullptr, 16);
  for (const std::string kind : {"tmp", "dir"})
    for (uint64_t n = 1; n <= 120; ++n) {
      std::vector<std::string> fields = seen;
      fields[4] = hexOf(last + n);
      const std::string name = folder() + nameOf(kind, fields);
      if (n % 2) fs::create_symlink(victim, name);
      else ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
    }
  const size_t planted = names().size();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(platform::makeScratchFile(folder() + "song.mp3").empty());
    EXPECT_FALSE(platform::makeScratchFolder(folder()).empty());
    AtomicFileWriter out(folder() + "new" + std::to_string(i) + ".txt", platform::NextName());
    EXPECT_TRUE(out.write(std::string_view("new")) && out.commit());
  }
  EXPECT_EQ(names().size(), planted + 9);
  EXPECT_EQ(readFile(victim), "victim");
}

TEST_F(AtomicFileTest, OnlyThisMachinesTemporariesWhoseProcessIsGoneAreRemoved) {
  Writer live;
  ASSERT_FALSE(live.name().empty());
  const std::vector<std::string> own = fieldsOf(fs::path(platform::scratchName(folder() + "x", "tmp")).filename(), "tmp");
  const std::vector<std::string> running = fieldsOf(live.name(), "tmp");
  ASSERT_EQ(running[0], own[0]) << "the same machine";
  ASSERT_NE(running[2], own[2]) << "another process";
  const pid_t gone = testsupport::goneProcess();
  ASSERT_GT(gone, 0);
  const std::string dead = hexOf(uint64_t(gone));
  const std::string otherMachine = own[0] == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
  const std::string otherBoot = own[1] == "01234567" ? "76543210" : "01234567";
  auto with = [](std::vector<std::string> fields, size_t i, const std::string& value) {
    fields[i] = value;
    return fields;
  };
  const std::string restarted = hexOf(std::stoull(running[3], nullptr, 16) + 1);
  // Counters that none of the names below has, whatever this process wrote
  // before (the writer's counter goes on from this process's).
  const std::string counter1 = hexOf(std::stoull(running[4], nullptr, 16) + 1);
  const std::string counter2 = hexOf(std::stoull(running[4], nullptr, 16) + 2);
  struct Case {
    std::string name;
    bool removed;
    bool beforeThisBoot = false;  // last changed before this boot began
  } cases[] = {
      {nameOf("tmp", own), false},                                          // this process's own
      {nameOf("tmp", running), false},                                      // another that runs
      {nameOf("tmp", with(running, 2, dead)), true},                        // a process that has ended
      {nameOf("tmp", with(running, 3, restarted)), true},                   // its number now another's
      {nameOf("tmp", with(running, 1, otherBoot)), true, true},             // of an earlier boot
      // Another boot, but changed since this one began: a clone of this
      // machine writing into a shared folder.
      {nameOf("tmp", with(with(running, 1, otherBoot), 4, counter1)), false},
      {nameOf("tmp", with(with(running, 2, dead), 0, otherMachine)), false},  // another machine's
      {nameOf("tmp", with(with(running, 1, otherBoot), 0, otherMachine)), false, true},
      {nameOf("taken", with(running, 2, dead)), false},                     // another kind of file
      {".song.mp3.tmp." + std::to_string(gone) + ".0", false},              // not a name of ours
      {nameOf("tmp", with(running, 2, "0" + dead)), false},                 // not as written
      {nameOf("tmp", with(running, 2, "0")), false},
      {nameOf("tmp", with(with(running, 2, dead), 0, own[0].substr(1))), false},
      {nameOf("tmp", with(with(running, 2, dead), 4, "1x")), false},
      {nameOf("tmp", with(running, 2, dead)) + "-1", false},
      {nameOf("tmp", with(running, 2, dead)) + "-", false},
      {nameOf("tmp", with(running, 2, dead)).substr(1), false},            // not hidden
  };
  for (const Case& c : cases) {
    writeFile(folder() + c.name, "x");
    const struct timespec longAgo[2] = {{1000, 0}, {1000, 0}};  // 1970
    if (c.beforeThisBoot) {
      ASSERT_EQ(::utimensat(AT_FDCWD, (folder() + c.name).c_str(), longAgo, 0), 0);
    }
  }
  const std::string folderName = nameOf("tmp", with(with(running, 2, dead), 4, counter1));
  const std::string linkName = nameOf("tmp", with(with(running, 2, dead), 4, counter2));
  fs::create_directory(folder() + folderName);
  fs::create_symlink("song.mp3", folder() + linkName);
  EXPECT_EQ(platform::removeStaleTemporaries(folder()), 3);
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(folder() + c.name), c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(folder() + folderName));
  EXPECT_TRUE(fs::is_symlink(folder() + linkName));

  // Once the writer has ended, its temporary goes too.
  live.end();
  EXPECT_EQ(platform::removeStaleTemporaries(folder()), 1);
  EXPECT_FALSE(fs::exists(folder() + nameOf("tmp", running)));
  EXPECT_EQ(platform::removeStaleTemporaries(root() + "missing/"), 0);
}

// A writer that has been killed but not yet reaped by its parent writes
// nothing any more: its temporary goes.
TEST_F(AtomicFileTest, AWriterThatEndedButIsNotReapedYetIsGone) {
  Writer killed;
  ASSERT_FALSE(killed.name().empty());
  writeFile(folder() + killed.name(), "x");
  EXPECT_EQ(platform::removeStaleTemporaries(folder()), 0) << "it runs";
  killed.endUnreaped();
  EXPECT_EQ(platform::removeStaleTemporaries(folder()), 1);
  EXPECT_TRUE(names().empty());
}

namespace {

// A name of the given kind as this process would write it, but of a process
// that is gone.
std::string goneWritersName(const std::string& kind) {
  std::vector<std::string> fields = fieldsOf(platform::ownName(kind), kind);
  fields[2] = hexOf(uint64_t(testsupport::goneProcess()));
  return nameOf(kind, fields);
}

std::vector<std::string> recordLines() {
  return platform::readTextLines(platform::TemporaryFolders());
}

}  // namespace

// A folder that a killed writer made for its own use goes whole; one of a
// writer that runs stays, and so do files and folders of other kinds.
TEST_F(AtomicFileTest, AKilledWritersFolderGoesWithAllItHolds) {
  const std::string stale = folder() + goneWritersName("dir");
  const std::string own = folder() + platform::ownName("dir");
  const std::string otherKind = folder() + goneWritersName("unzip");
  const std::string file = folder() + goneWritersName("dir");
  for (const std::string& f : {stale, own, otherKind}) writeFile(f + "/Aspi32.sys", "driver");
  writeFile(file, "a file, not a folder");
  EXPECT_EQ(platform::removeStaleTemporaries(folder()), 1);
  EXPECT_FALSE(fs::exists(stale));
  for (const std::string& kept : {own, otherKind, file}) EXPECT_TRUE(fs::exists(kept)) << kept;
}

// Every folder a process writes temporaries into is recorded, once, and what
// writers that are gone left there goes as the process first writes there.
TEST_F(AtomicFileTest, AFolderIsRecordedAndSweptWhenAProcessFirstWritesThere) {
  const std::string music = root() + "music/";
  const std::string left = music + goneWritersName("tmp");
  writeFile(left, "a normalized copy of a process that was killed");
  writeFile(music + "song.wav", "song");
  {
    AtomicFileWriter out(music + "song.wav");
    ASSERT_TRUE(out.write(std::string_view("normalized")) && out.commit());
  }
  EXPECT_FALSE(fs::exists(left));
  AtomicFileWriter again(music + "other.wav");
  ASSERT_TRUE(again.ok());
  const std::vector<std::string> lines = recordLines();
  ASSERT_EQ(lines.size(), 1u) << "one line for the folder and this process";
  EXPECT_EQ(lines[0].rfind(root() + "music/.corvane-tmp-", 0), 0u) << lines[0];
  EXPECT_EQ(fieldsOf(fs::path(lines[0]).filename(), "tmp")[2],
            fieldsOf(platform::ownName("tmp"), "tmp")[2]) << "the line names this process";
  AtomicFileWriter settings(appFolder() + "corvane.ini");
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(recordLines().size(), 1u) << "the settings folder is swept at every start anyway";
}

// The start-up sweep: the folders of writers that are gone are swept and
// leave the record; those of writers that run stay, and so do their files.
TEST_F(AtomicFileTest, TheRecordedFoldersOfWritersThatAreGoneAreSweptAtStart) {
  Writer live;
  ASSERT_FALSE(live.name().empty());
  const std::string gone = root() + "gone/", running = root() + "running/";
  const std::string goneLine = gone + goneWritersName("tmp");
  const std::string runningLine = running + live.name();
  const std::string otherMachine = [&] {
    std::vector<std::string> fields = fieldsOf(goneWritersName("tmp"), "tmp");
    fields[0] = fields[0] == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
    return root() + "shared/" + nameOf("tmp", fields);
  }();
  const std::string leftInGone = gone + goneWritersName("tmp");
  const std::string leftInRunning = running + goneWritersName("tmp");
  writeFile(leftInGone, "x");
  writeFile(leftInRunning, "x");
  writeFile(gone + "song.wav", "song");
  writeFile(platform::TemporaryFolders(),
            goneLine + "\r\n" + runningLine + "\r\nnot a line of ours\r\n" + otherMachine + "\r\n");
  EXPECT_EQ(platform::removeRecordedTemporaries(), 1);
  EXPECT_FALSE(fs::exists(leftInGone));
  EXPECT_TRUE(fs::exists(gone + "song.wav"));
  EXPECT_TRUE(fs::exists(leftInRunning)) << "a folder of a writer that runs waits for its end";
  EXPECT_EQ(recordLines(), (std::vector<std::string>{runningLine, otherMachine}));

  live.end();
  EXPECT_EQ(platform::removeRecordedTemporaries(), 1);
  EXPECT_FALSE(fs::exists(leftInRunning));
  EXPECT_EQ(recordLines(), std::vector<std::string>{otherMachine});
}

namespace {

// The device and inode of a file as a note of a rename tells them.
std::string identityOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return hexOf(uint64_t(st.st_dev)) + ":" + hexOf(uint64_t(st.st_ino));
}

// What a user sees of a folder: each name that is not hidden, with what a
// file holds ("/" ends a folder's name).
std::map<std::string, std::string> shownEntries(const std::string& folder) {
  std::map<std::string, std::string> shown;
  for (const std::string& name : testsupport::filesIn(folder)) {
    if (name.starts_with('.')) continue;
    if (fs::is_directory(fs::symlink_status(folder + name))) shown[name + "/"] = "";
    else shown[name] = readFile(folder + name);
  }
  return shown;
}

}  // namespace

// A note of a rename by claiming is a hint, never an instruction: it is acted
// on only when it asks what its writer itself did (a temporary of that
// writer takes a plain name in the note's own folder, replacing only the
// claim it made there). Whatever else a note says, wherever a note is read
// (the sweep of a folder, the first write of a process into a folder, the
// start-up sweep of the recorded folders), nothing is moved, placed or
// replaced: a folder that other users may write (a shared music folder)
// gives them no way to another folder's files or to a file of this user's.
TEST_F(AtomicFileTest, AForgedNoteOfAHalfDoneRenameMovesPlacesAndReplacesNothing) {
  using namespace std::string_literals;
  const bool asRoot = ::geteuid() == 0;  // another user's files can be made
  const pid_t goneProcess = testsupport::goneProcess();
  ASSERT_GT(goneProcess, 0);
  // The names the forged notes use: a note and a temporary of one writer that
  // is gone, and a temporary of another such writer.
  std::vector<std::string> writer = fieldsOf(platform::ownName("claim"), "claim");
  writer[2] = hexOf(uint64_t(goneProcess));
  auto named = [&](const std::string& kind, const std::string& counter, const std::string& start = "") {
    std::vector<std::string> fields = writer;
    fields[4] = counter;
    if (!start.empty()) fields[3] = start;
    return nameOf(kind, fields);
  };
  const std::string note = named("claim", "1"), temp = named("tmp", "2");
  const std::string othersTemp = named("tmp", "3", hexOf(std::stoull(writer[3], nullptr, 16) + 1));
  // Private folders: the writer's, as a link to the victim's folder, and
  // another writer's, which holds a file.
  const std::string privateLink = named("dir", "4");
  const std::string othersPrivate = named("dir", "5", hexOf(std::stoull(writer[3], nullptr, 16) + 1));
  enum class Kind { File, Link, Folder, OthersNote, OthersTemp };
  struct Case {
    const char* name;
    // The note's text, in which "{shared}" and "{victim}" stand for the
    // folders' paths, "{temp}" and "{others}" for the temporaries' names,
    // "{link}" and "{othersdir}" for the private folders' names, and
    // "{id:NAME}" for the device and inode of the shared folder's NAME.
    std::string text;
    Kind kind = Kind::File;
    bool rootOnly = false;
  } cases[] = {
      {"an earlier version's: a file of another folder moved in", "{victim}diary.txt\0{shared}diary.txt"s},
      {"an earlier version's: a temporary placed in another folder",
       "{shared}{temp}\0{victim}autostart.desktop"s},
      {"an earlier version's: an empty file that is not the claim", "{shared}{temp}\0{shared}empty.txt"s},
      {"a source of another folder", "../victim/diary.txt\0diary.txt\0"s},
      {"a target with a slash", "{temp}\0../victim/autostart.desktop\0"s},
      {"a target that is the folder itself", "{temp}\0.\0"s},
      {"an empty file that is not the claim", "{temp}\0empty.txt\0{id:song.mp3}"s},
      {"a source that is no temporary", "song.mp3\0moved.mp3\0"s},
      {"a temporary of another writer", "{others}\0planted.txt\0"s},
      {"a private folder that is a link to another folder", "{link}/diary.txt\0diary.txt\0"s},
      {"a file in another writer's private folder", "{othersdir}/encoded\0planted.txt\0"s},
      {"a private folder's file whose folder is another", "{link}/../song.mp3\0planted.txt\0"s},
      {"a claim that is a file of the user's", "\0song.mp3\0{id:song.mp3}"s},
      {"a note that is a link", "{temp}\0planted.txt\0"s, Kind::Link},
      {"a note that is a folder", "", Kind::Folder},
      {"another user's note", "{temp}\0empty.txt\0{id:empty.txt}"s, Kind::OthersNote, true},
      {"a temporary of another user", "{temp}\0planted.txt\0"s, Kind::OthersTemp, true},
  };
  enum class Sweep { Folder, FirstWrite, Recorded };
  int made = 0;
  for (const Case& c : cases) {
    if (c.rootOnly && !asRoot) continue;
    for (const Sweep sweep : {Sweep::Folder, Sweep::FirstWrite, Sweep::Recorded}) {
      SCOPED_TRACE(std::string(c.name) + (sweep == Sweep::Folder       ? ", the sweep"
                                          : sweep == Sweep::FirstWrite ? ", the first write"
                                                                       : ", the start-up sweep"));
      // A folder of its own each time: a process sweeps a folder when it
      // first writes there.
      const std::string shared = root() + "shared" + std::to_string(++made) + "/";
      const std::string victim = root() + "victim/";
      fs::remove_all(victim);
      writeFile(victim + "diary.txt", "diary");
      writeFile(shared + "song.mp3", "song");
      writeFile(shared + "empty.txt", "");
      writeFile(shared + temp, "planted");
      writeFile(shared + othersTemp, "planted");
      fs::create_directory_symlink(victim, shared + privateLink);
      writeFile(shared + othersPrivate + "/encoded", "planted");
      std::string text = c.text;
      for (const auto& [token, value] : {std::pair{"{shared}"s, shared}, {"{victim}"s, victim},
                                         {"{temp}"s, temp}, {"{others}"s, othersTemp},
                                         {"{link}"s, privateLink}, {"{othersdir}"s, othersPrivate}})
        for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), value);
      if (const size_t at = text.find("{id:"); at != std::string::npos)
        text.replace(at, text.size() - at, identityOf(shared + text.substr(at + 4, text.size() - at - 5)));
      if (c.kind == Kind::Link) {
        writeFile(victim + "note", text);
        fs::create_symlink(victim + "note", shared + note);
      } else if (c.kind == Kind::Folder) {
        writeFile(shared + note + "/" + temp, "planted");
      } else {
        writeFile(shared + note, text);
      }
      if (c.kind == Kind::OthersNote) {
        ASSERT_EQ(::lchown((shared + note).c_str(), 65534, 65534), 0);
      }
      if (c.kind == Kind::OthersTemp) {
        ASSERT_EQ(::lchown((shared + temp).c_str(), 65534, 65534), 0);
      }
      const std::map<std::string, std::string> sharedBefore = shownEntries(shared);
      const std::map<std::string, std::string> victimBefore = shownEntries(victim);

      std::map<std::string, std::string> written;
      if (sweep == Sweep::Folder) {
        platform::removeStaleTemporaries(shared);
      } else if (sweep == Sweep::FirstWrite) {
        AtomicFileWriter out(shared + "new.txt");
        ASSERT_TRUE(out.write(std::string_view("new")) && out.commit());
        written["new.txt"] = "new";
      } else {
        writeFile(platform::TemporaryFolders(), shared + goneWritersName("tmp") + "\r\n");
        platform::removeRecordedTemporaries();
      }
      std::map<std::string, std::string> sharedAfter = sharedBefore;
      sharedAfter.insert(written.begin(), written.end());
      EXPECT_EQ(shownEntries(shared), sharedAfter);
      EXPECT_EQ(shownEntries(victim), victimBefore);
      if (c.kind == Kind::Link) {
        EXPECT_TRUE(fs::is_symlink(shared + note)) << "a link is never followed";
      }
      if (c.kind == Kind::Folder) {
        EXPECT_EQ(readFile(shared + note + "/" + temp), "planted");
      }
      if (c.kind == Kind::OthersTemp) {
        EXPECT_EQ(readFile(shared + temp), "planted") << "another user's files are no files of ours";
      }
    }
  }
}
