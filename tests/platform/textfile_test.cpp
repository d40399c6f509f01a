#include "platform/textfile.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "support/event_loop.h"
#include "support/file_size_limit.h"
#include "support/modal_boxes.h"
#include "support/processes.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::readFile;
using testsupport::TempEnv;
using testsupport::writeFile;
using Lines = std::vector<std::string>;
using platform::Answer;

class TextFileTest : public TempEnv {};

TEST(TextDecoding, ValidUtf8StaysAndOtherBytesAreWindows1252) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"plain", "plain"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},                        // UTF-8 kept
      {"\xEF\xBB\xBF" "abc", "abc"},                          // BOM skipped
      {"Caf\xE9", "Caf\xC3\xA9"},                             // 1252 e-acute
      {"\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},  // euro, curly quotes
      {"\x81", "\xC2\x81"},                                   // undefined byte -> C1
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                       // overlong UTF-8 is not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},       // surrogate is not UTF-8
      {"\xEF\xBB\xBF" "\xE9", "\xC3\xA9"},                    // BOM, then 1252
      // Each line by itself: one Windows-1252 line leaves the UTF-8 ones alone.
      {"Mot\xC3\xB6rhead\r\nCaf\xE9\r\nna\xC3\xAFve", "Mot\xC3\xB6rhead\r\nCaf\xC3\xA9\r\nna\xC3\xAFve"},
      {"\xE9\rMot\xC3\xB6rhead\n", "\xC3\xA9\rMot\xC3\x83\xC2\xB6rhead\n"},  // a lone CR ends no line
      // Only a mark at the very start of the file is one.
      {"a\r\n\xEF\xBB\xBF" "b\r\n", "a\r\n\xEF\xBB\xBF" "b\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeText(c.bytes), c.text) << c.bytes;
}

TEST(TextDecoding, Windows1252EncodeMarksWhatItCannotHold) {
  EXPECT_EQ(toWindows1252("Caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x94"), "Caf\xE9 \x80\x97");
  EXPECT_EQ(toWindows1252("\xE6\x97\xA5" "x\xF0\x9F\x8E\xB5"), "?x?");  // CJK, emoji
  EXPECT_EQ(toWindows1252("a\xFF" "b"), "a?b");                           // broken UTF-8
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(toWindows1252(fromWindows1252(all)), all) << "every byte survives a round trip";
}

TEST(TextLines, CrLfLfOnlyAndAMissingLastLineEnd) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\n\r\nb\n", {"a", "", "b"}},
      {"a\rb\r\n", {"a\rb"}},  // a lone CR ends no line
      {"a\r", {"a\r"}},          // not even the last one
      {"a\r\r\nb\r", {"a\r", "b\r"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
    std::string joined;
    for (auto piece : splitLinesKeepEnds(c.text)) joined += piece;
    EXPECT_EQ(joined, c.text);
  }
  EXPECT_EQ(stripLineBreaks(std::string("a\r\nb\0c", 7)), "abc");
}

TEST_F(TextFileTest, WritesUtf8WithCrLfAndReadsItBack) {
  std::string path = appFolder() + "list.txt";
  ASSERT_TRUE(writeTextFile(path, {"E:\\Track01.cda", "Caf\xC3\xA9"}));
  EXPECT_EQ(readFile(path), "E:\\Track01.cda\r\nCaf\xC3\xA9\r\n");
  EXPECT_EQ(readTextLines(path), (Lines{"E:\\Track01.cda", "Caf\xC3\xA9"}));
  EXPECT_EQ(readTextLines(appFolder() + "missing.txt"), Lines{});
  bool missing = false;
  EXPECT_FALSE(readFileBytes(appFolder() + "missing.txt", &missing));
  EXPECT_TRUE(missing);
}

TEST_F(TextFileTest, AtomicWriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  std::string path = appFolder() + "settings.ini";
  writeFile(path, "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(writeFileAtomic(path, "new"));
  EXPECT_EQ(readFile(path), "new");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  int entries = 0;
  for (auto& e : fs::directory_iterator(appFolder())) entries += (void(e), 1);
  EXPECT_EQ(entries, 1);
}

TEST_F(TextFileTest, FailedAtomicWriteLeavesTheOldFile) {
  // A parent that is a file: nothing can be created there.
  writeFile(appFolder() + "notafolder", "x");
  EXPECT_FALSE(writeFileAtomic(appFolder() + "notafolder/settings.ini", "new"));

  // A read-only folder (a read-only bind mount, since root may write anywhere).
  std::string folder = appFolder() + "ro";
  std::string path = folder + "/settings.ini";
  writeFile(path, "old");
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here";
  bool readOnly = ::mount(nullptr, folder.c_str(), nullptr,
                          MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  bool written = readOnly && writeFileAtomic(path, "new");
  ::umount(folder.c_str());
  if (!readOnly) GTEST_SKIP() << "cannot make a read-only bind mount here";
  EXPECT_FALSE(written);
  EXPECT_EQ(readFile(path), "old");
}

TEST_F(TextFileTest, AppendCreatesTheFileAndRefusesWhatALineCannotHold) {
  std::string path = appFolder() + "tovrt.tmp";
  ASSERT_TRUE(appendLineLocked(path, "E:\\Track01.cda"));
  ASSERT_TRUE(appendLineLocked(path, " blanks kept "));
  // Each of these, written as it is or without its break, would come back as
  // other lines or another text: it is refused and nothing is written.
  for (const std::string& line : {std::string("nl\nx.wav"), std::string("cr\rx.wav"),
                                  std::string("x.wav\r"), std::string("nul\0x.wav", 9)}) {
    errno = 0;
    EXPECT_FALSE(appendLineLocked(path, line)) << line;
    EXPECT_EQ(errno, EINVAL) << line;
    EXPECT_FALSE(lineHolds(line)) << line;
  }
  EXPECT_EQ(readFile(path), "E:\\Track01.cda\r\n blanks kept \r\n");
  EXPECT_FALSE(appendLineLocked(appFolder() + "nofolder/tovrt.tmp", "a"));
}

TEST_F(TextFileTest, AnAppendThatRunsOutOfRoomLeavesNoPartOfItsLine) {
  const std::string path = appFolder() + "tovrt.tmp";
  ASSERT_TRUE(appendLineLocked(path, "/music/first.wav"));
  const std::string before = readFile(path);
  {
    // Room for a few bytes of the line only, as on a full disk.
    testsupport::FileSizeLimit full(before.size() + 6);
    errno = 0;
    EXPECT_FALSE(appendLineLocked(path, "/music/second-take.wav"));
    EXPECT_EQ(errno, EFBIG);
  }
  EXPECT_EQ(readFile(path), before) << "the part written is taken back";
  ASSERT_TRUE(appendLineLocked(path, "/music/third.wav"));
  EXPECT_EQ(takeFile(path), (Lines{"/music/first.wav", "/music/third.wav"}));
}

TEST_F(TextFileTest, TakenLinesComeBackAsTheyWereAppended) {
  const std::string path = appFolder() + "tovrt.tmp";
  const Lines appended = {
      "\xEF\xBB\xBF/music/first.wav",  // a name that begins with U+FEFF
      "/music/Mot\xC3\xB6rhead.wav",
      "\xEF\xBB\xBF/music/second.wav",
  };
  for (const std::string& line : appended) ASSERT_TRUE(appendLineLocked(path, line));
  EXPECT_EQ(takeFile(path), appended);

  // Lines come back as their bytes, each one by itself: a name in another
  // encoding stays what it is.
  writeFile(path, "\xEF\xBB\xBF/music/Caf\xE9.wav\r\n/music/Mot\xC3\xB6rhead.wav\r\n");
  EXPECT_EQ(takeFile(path), (Lines{"/music/Caf\xE9.wav", "/music/Mot\xC3\xB6rhead.wav"}));

  // A saved list is written whole and reads back the same way.
  ASSERT_TRUE(writeTextFile(path, appended));
  EXPECT_EQ(readTextLines(path), appended);
}

TEST_F(TextFileTest, ALinkedHandOverFileStaysALink) {
  const std::string path = appFolder() + "tovrt.tmp";
  const std::string real = root() + "elsewhere/list.txt";
  fs::create_directories(root() + "elsewhere");
  fs::create_symlink("../elsewhere/list.txt", path);
  ASSERT_TRUE(appendLineLocked(path, "one"));
  EXPECT_EQ(readFile(real), "one\r\n");
  EXPECT_EQ(takeFile(path), (Lines{"one"}));
  EXPECT_TRUE(fs::is_symlink(path));
  ASSERT_TRUE(appendLineLocked(path, "two"));
  EXPECT_EQ(readFile(real), "two\r\n");
  EXPECT_EQ(takeFile(path), (Lines{"two"}));
}

namespace {

// Whether someone holds the lock of the file at `path` now: a lock of this
// process's own on the folder, opened anew and not waited for, is refused.
bool lockHeld(const std::string& path) {
  const int fd = ::open(lockFolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// A pipe on which a child process tells that it has found the lock held by
// another process and waits for it.
class LockWaits {
 public:
  LockWaits() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~LockWaits() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // In the child: from now on each of its waits is told.
  void told() const {
    setLockWaitWatcher([fd = fds_[1]] { [[maybe_unused]] const ssize_t w = ::write(fd, "w", 1); });
  }
  // In the parent: waits until the child waits for the lock (a ceiling
  // against a hang only).
  bool childWaits() const {
    pollfd ready{fds_[0], POLLIN, 0};
    char c;
    return ::poll(&ready, 1, 60000) == 1 && ::read(fds_[0], &c, 1) == 1;
  }

 private:
  int fds_[2];
};

// Runs `step` in a child process made now, with or without a runtime folder
// in its environment; the child's exit status tells whether it held.
pid_t child(bool runtimeFolder, const std::function<bool()>& step) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!runtimeFolder) unsetenv("XDG_RUNTIME_DIR");
    _exit(step() ? 0 : 1);
  }
  return pid;
}

bool succeeded(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_F(TextFileTest, TakeFileReadsAndRemovesItAndLosesNoLaterAppend) {
  std::string path = appFolder() + "tovrt.tmp";
  EXPECT_FALSE(takeFile(path)) << "no file to take";
  appendLineLocked(path, "one");
  appendLineLocked(path, "two");
  // An appender that has the lock when the collector comes: the collector
  // waits, and then takes both lines.
  // The child starts its take once the parent holds the lock as an appender
  // would (forked before locking, so the child holds no copy of the lock).
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const LockWaits waits;
  pid_t child = fork();
  if (child == 0) {
    char c;
    if (::read(go[0], &c, 1) != 1) _exit(2);
    waits.told();
    auto lines = takeFile(path);
    _exit(lines && *lines == Lines{"one", "two", "three"} ? 0 : 1);
  }
  std::optional<FileLock> appender(std::in_place, path);
  ASSERT_TRUE(appender->locked());
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ASSERT_TRUE(waits.childWaits()) << "the take waits for the lock";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "three\r\n", 7), 7);
  ::close(fd);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the take waits for the lock";
  appender.reset();
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(path));
  // An append after the take starts a new file.
  appendLineLocked(path, "four");
  EXPECT_EQ(takeFile(path), (Lines{"four"}));
  EXPECT_TRUE(testsupport::filesIn(appFolder()).empty()) << "no lock file beside it";
}

TEST_F(TextFileTest, OneFileHasOneLockByEveryPathAndInEveryEnvironment) {
  const std::string music = root() + "music/", real = root() + "real/";
  fs::create_directories(music);
  fs::create_directories(real);
  writeFile(real + "corvane.ini", "");
  fs::create_symlink(real + "corvane.ini", music + "settings.ini");
  fs::create_symlink(real, root() + "linked");
  struct Case {
    const char* name;
    const char* runtime;  // $XDG_RUNTIME_DIR below root(); nullptr: not set
  } cases[] = {
      {"runtime folder", "runtime"},
      {"no runtime folder set", nullptr},
      {"the runtime folder missing", "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.runtime) setenv("XDG_RUNTIME_DIR", (root() + c.runtime).c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    const std::string path = real + "corvane.ini";
    EXPECT_EQ(lockFolderOf(path), root() + "real");
    {
      FileLock lock(path);
      ASSERT_TRUE(lock.locked());
      // Through a link to the file, or to its folder: the same lock.
      for (const std::string& other : {path, music + "settings.ini", root() + "linked/corvane.ini"})
        EXPECT_TRUE(lockHeld(other)) << other;
      EXPECT_FALSE(lockHeld(music + "Artist.m3u"));
      EXPECT_TRUE(appendLineLocked(music + "Artist.m3u", music + "one.mp3"));
      // Another file of the same folder, in the same thread: no wait for itself.
      EXPECT_TRUE(appendLineLocked(real + "tovrt.tmp", music + "one.wav"));
    }
    EXPECT_FALSE(lockHeld(path));
    EXPECT_EQ(testsupport::filesIn(real), (Lines{"corvane.ini", "tovrt.tmp"}));
    EXPECT_EQ(testsupport::filesIn(music), (Lines{"Artist.m3u", "settings.ini"}));
    EXPECT_TRUE(testsupport::filesIn(root() + "runtime").empty()) << "no lock file anywhere";
    EXPECT_TRUE(testsupport::filesIn(appFolder()).empty());
    fs::remove(music + "Artist.m3u");
    fs::remove(real + "tovrt.tmp");
  }
  EXPECT_FALSE(fs::exists(root() + "gone"));
}

// A program started with a runtime folder and one started without it lock
// one file by one lock: the second waits for the first.
TEST_F(TextFileTest, AWriterWithoutARuntimeFolderWaitsForOneWithIt) {
  const std::string path = appFolder() + "corvane.ini";
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const LockWaits waits;
  const pid_t without = child(false, [&] {
    char c;
    if (::read(go[0], &c, 1) != 1) return false;
    waits.told();
    FileLock lock(path);
    return lock.locked();
  });
  std::optional<FileLock> with(std::in_place, path);
  ASSERT_TRUE(with->locked());
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  EXPECT_TRUE(waits.childWaits()) << "the second writer waits for the first";
  with.reset();
  EXPECT_TRUE(succeeded(without));
}

// Two programs, one with a runtime folder and one without, write the same
// settings file and append to the same list many times: nothing is lost.
TEST_F(TextFileTest, WritersWithAndWithoutARuntimeFolderLoseNoWrite) {
  const std::string ini = appFolder() + "corvane.ini", list = appFolder() + "plist.dat";
  constexpr int kWrites = 150;
  auto writer = [&](const std::string& key) {
    return [=] {
      for (int i = 0; i < kWrites; ++i)
        if (!writeString(ini, "options", key + std::to_string(i), "x") ||
            !appendLineLocked(list, key + std::to_string(i)))
          return false;
      return true;
    };
  };
  const pid_t first = child(true, writer("with"));
  const pid_t second = child(false, writer("without"));
  EXPECT_TRUE(succeeded(first));
  EXPECT_TRUE(succeeded(second));
  for (int i = 0; i < kWrites; ++i)
    for (const std::string key : {"with", "without"})
      EXPECT_EQ(readString(ini, "options", key + std::to_string(i)), "x") << key << i;
  EXPECT_EQ(readTextLines(list).size(), 2u * kWrites);
}

// Threads of one process share the folder's lock and still take it in turn:
// a read, change and write of one thread never runs into another's.
TEST_F(TextFileTest, ThreadsOfOneProcessTakeTheLockInTurn) {
  const std::string count = appFolder() + "count.txt", other = appFolder() + "other.txt";
  writeTextFile(count, {"0"});
  auto add = [&](const std::string& path) {
    for (int i = 0; i < 200; ++i) {
      FileLock lock(path);
      ASSERT_TRUE(lock.locked());
      FileLock again(other);  // another file of the folder, taken inside
      ASSERT_TRUE(again.locked());
      const Lines lines = readTextLines(count);
      ASSERT_EQ(lines.size(), 1u);
      ASSERT_TRUE(writeTextFile(count, {std::to_string(std::stoi(lines[0]) + 1)}));
    }
  };
  std::thread one(add, count), two(add, other);
  one.join();
  two.join();
  EXPECT_EQ(readTextLines(count), Lines{"400"});
}

TEST_F(TextFileTest, ALockLetGoWhileAnotherProcessWaitsPassesToIt) {
  const std::string path = appFolder() + "tovrt.tmp";
  // The child is made before the lock is taken, so it holds no copy of it.
  int go[2], got[2], end[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(got), 0);
  ASSERT_EQ(::pipe(end), 0);
  const LockWaits waits;
  const pid_t child = fork();
  if (child == 0) {
    ::close(end[1]);
    char c;
    if (::read(go[0], &c, 1) != 1) _exit(2);
    waits.told();
    bool told = false;
    {
      FileLock second(path);
      c = second.locked() ? '1' : '0';
      told = ::write(got[1], &c, 1) == 1 && ::read(end[0], &c, 1) >= 0;
    }
    _exit(told ? 0 : 1);
  }
  ::close(got[1]);
  ::close(end[0]);
  std::optional<FileLock> first(std::in_place, path);
  ASSERT_TRUE(first->locked());
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ASSERT_TRUE(waits.childWaits());
  first.reset();
  char c = 0;
  ASSERT_EQ(::read(got[0], &c, 1), 1);
  EXPECT_EQ(c, '1');
  EXPECT_TRUE(lockHeld(path));
  ::close(end[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(lockHeld(path));
  EXPECT_TRUE(testsupport::filesIn(appFolder()).empty()) << "no lock file";
}

// A collector killed between taking the hand-over file and deleting it left
// its lines in a taken file: the next start gives them back, once.
TEST_F(TextFileTest, TakesOfAKilledCollectorGoBackToTheFile) {
  const std::string path = appFolder() + "tovrt.tmp";
  const pid_t gone = testsupport::goneProcess();
  auto goneTake = [&](int counter) {
    std::string name = ownName("taken");
    size_t at = name.find('-', std::string(".corvane-taken-").size());  // after the machine
    at = name.find('-', at + 1);                                       // after the boot
    const size_t end = name.find('-', at + 1);
    char pid[32];
    std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(gone));
    name.replace(at + 1, end - at - 1, pid);
    return appFolder() + name.substr(0, name.rfind('-') + 1) + std::to_string(counter);
  };
  struct Case {
    const char* name;
    std::string waiting;  // tovrt.tmp before; "-": none
    std::string taken;    // the killed collector's take
    std::string after;
  } cases[] = {
      {"no hand-over file since", "-", "\xEF\xBB\xBF/m/a.wav\r\n/m/b.wav\r\n",
       "\xEF\xBB\xBF/m/a.wav\r\n/m/b.wav\r\n"},
      {"lines handed over since", "/m/c.wav\r\n", "/m/a.wav\r\n/m/b.wav\r\n",
       "/m/c.wav\r\n/m/a.wav\r\n/m/b.wav\r\n"},
      {"last lines without their line ends", "/m/c.wav", "/m/a.wav", "/m/c.wav\r\n/m/a.wav\r\n"},
      {"an empty take", "/m/c.wav\r\n", "", "/m/c.wav\r\n"},
      {"a take whose last line has no line end", "-", "/m/a.wav", "/m/a.wav\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    if (c.waiting != "-") writeFile(path, c.waiting);
    writeFile(goneTake(1), c.taken);
    const std::string live = appFolder() + ownName("taken");  // a collector that runs
    writeFile(live, "/m/live.wav\r\n");
    EXPECT_EQ(giveBackTakes(path), 1);
    EXPECT_EQ(readFile(path), c.after);
    EXPECT_EQ(giveBackTakes(path), 0) << "given back once";
    EXPECT_EQ(readFile(path), c.after);
    EXPECT_EQ(readFile(live), "/m/live.wav\r\n") << "a take being read stays";
    fs::remove(live);
    EXPECT_EQ(testsupport::filesIn(appFolder()), Lines{"tovrt.tmp"});
  }
}

// Another program holds the lock of the folder of a settings file (another
// user's `flock` on a folder that anyone may open) while the program writes
// it. On the interface thread, after a while a box says what waits for what
// and offers to try again or give up: Retry once the other has let go saves,
// Cancel leaves the file as it was, with nothing half written.
TEST_F(TextFileTest, AWriteWaitingForAnotherProgramsLockSaysSoAndMayGiveUp) {
  const std::string ini = appFolder() + "corvane.ini";
  const std::string folder = lockFolderOf(ini);
  struct Row {
    const char* name;
    Answer answer;
    bool saved;
  } rows[] = {{"Retry once the other has let go", Answer::Retry, true},
              {"Cancel", Answer::Cancel, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeFile(ini, "[options]\r\nkeep=1\r\n");
    testsupport::FolderLockHolder other(folder);
    ASSERT_TRUE(other.holds());
    testsupport::ScriptedPrompter prompter;
    prompter.onBox = [&](const testsupport::PromptRecord&) {
      if (row.answer == Answer::Retry) other.letGo();
    };
    prompter.answerBox(row.answer);
    EXPECT_EQ(writeString(ini, "options", "new", "2"), row.saved);
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.boxes()[0].text,
              "The folder " + folder + " is in use by another program.\r\n\r\n" + ini +
                  " waits for it: Retry once that program is done, or Cancel to leave the file "
                  "as it is.");
    EXPECT_EQ(prompter.boxes()[0].buttons, platform::Buttons::RetryCancel);
    EXPECT_EQ(readFile(ini), row.saved ? "[options]\r\nkeep=1\r\nnew=2\r\n" : "[options]\r\nkeep=1\r\n");
    EXPECT_EQ(testsupport::filesIn(appFolder()), Lines{"corvane.ini"}) << "nothing half written";
  }
}

// A wait for another program's lock ends with the program: a signal that
// ends it (raised while the interface thread waits before its box, or while
// the box is open, or while a worker thread waits), or its ending, which
// takes no more answers. The write then fails as a failed write, the file as
// it was. A worker whose wait nothing ends waits until the other lets go.
TEST_F(TextFileTest, AWaitForAnotherProgramsLockEndsWithTheProgram) {
  enum class Where { InterfaceThread, InTheBox, Worker };
  enum class End { Signal, ProgramEnds, OtherLetsGo };
  struct Row {
    const char* name;
    Where where;
    End end;
  } rows[] = {
      {"a signal while the interface thread waits", Where::InterfaceThread, End::Signal},
      {"the program ends while the interface thread waits", Where::InterfaceThread,
       End::ProgramEnds},
      {"a signal while the box is open", Where::InTheBox, End::Signal},
      {"a signal while a worker waits", Where::Worker, End::Signal},
      {"the program ends while a worker waits", Where::Worker, End::ProgramEnds},
      {"the other lets go while a worker waits", Where::Worker, End::OtherLetsGo},
  };
  const std::string ini = appFolder() + "corvane.ini";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeFile(ini, "[options]\r\nkeep=1\r\n");
    testsupport::FolderLockHolder other(lockFolderOf(ini));
    ASSERT_TRUE(other.holds());
    platform::EndingSignals endingSignals;
    std::optional<platform::Ending> ending(std::in_place, endingSignals);
    std::atomic<bool> waiting{false};
    auto end = [&] {
      switch (row.end) {
        case End::Signal: std::raise(SIGTERM); break;
        case End::ProgramEnds: endLockWaits(); break;
        case End::OtherLetsGo: other.letGo(); break;
      }
    };
    const bool saved = row.end == End::OtherLetsGo;
    bool written = !saved;
    if (row.where == Where::Worker) {
      setLockWaitWatcher([&] { waiting = true; });
      std::packaged_task<bool()> write([&] { return writeString(ini, "options", "new", "2"); });
      std::future<bool> done = write.get_future();
      std::thread worker(std::move(write));
      ASSERT_TRUE(testsupport::waitUntil([&] { return waiting.load(); }));
      end();
      const bool ended = done.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
      EXPECT_TRUE(ended) << "the worker still waits";
      if (!ended) other.letGo();
      worker.join();
      written = done.get();
    } else if (row.where == Where::InterfaceThread) {
      testsupport::ScriptedPrompter prompter;  // no box is expected
      setLockWaitWatcher(end);
      written = writeString(ini, "options", "new", "2");
      EXPECT_TRUE(prompter.boxes().empty());
    } else {
      setLockWaitWatcher(nullptr);
      testsupport::ModalBoxes boxes;
      boxes.then([&](QWidget&) { end(); });  // nobody answers: the ending closes it
      written = writeString(ini, "options", "new", "2");
      ASSERT_EQ(boxes.seen().size(), 1u);
      EXPECT_TRUE(boxes.seen()[0].find("is in use by another program") != std::string::npos);
    }
    setLockWaitWatcher(nullptr);
    EXPECT_EQ(written, saved);
    EXPECT_EQ(readFile(ini), saved ? "[options]\r\nkeep=1\r\nnew=2\r\n" : "[options]\r\nkeep=1\r\n");
    // The signal is heard before the ending goes.
    if (row.end == End::Signal)
      EXPECT_TRUE(testsupport::spinUntil([] { return platform::promptsAnsweredUnseen(); }));
    ending.reset();
    endLockWaits(false);
  }
}
