/*
 * Exercises the INI profile reader and writer on a corvane.ini in the test's app folder. It covers
 * how one write changes the file's bytes, how reads trim, unquote and match names, and how lines
 * of Windows-1252 and UTF-8 sit side by side. It also checks that refused or failed writes leave
 * the file untouched. Most cases read the raw bytes back with readFile after writing, so they pin
 * both what is stored and what readString returns. Later tests cover links, permissions, missing
 * folders and two processes writing at once.
 */
#include "platform/profile.h"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "support/processes.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::readFile;
using testsupport::TempEnv;
using testsupport::writeFile;

class ProfileTest : public TempEnv {
 protected:
  // The one profile file that most tests write and read, inside the app folder.
  std::string ini() const { return appFolder() + "corvane.ini"; }
};

// Each case: the file before (nullptr: no file), one write, the file's bytes
// after it, and what reading the key back gives.
TEST_F(ProfileTest, WriteThenBytesThenReadBack) {
  // after holds the exact bytes expected, so line ends, spacing and untouched lines are checked
  // too. readBack is what readString returns, which can differ from the value written, as when
  // quotes are stripped or a Windows-1252 byte reads back as UTF-8.
  struct Case {
    const char* name;
    const char* before;
    std::string section, key, value;
    std::string after, readBack;
  } cases[] = {
      {"new file", nullptr, "options", "polling", "1", "[options]\r\npolling=1\r\n", "1"},
      {"blanks and tabs trimmed", nullptr, "s", "k", " \t value one \t ", "[s]\r\nk=value one\r\n",
       "value one"},
      {"empty value keeps the key", "[s]\r\nk=old\r\n", "s", "k", "", "[s]\r\nk=\r\n", ""},
      {"quotes stored, lost on reading", nullptr, "s", "k", "\" padded \"",
       "[s]\r\nk=\" padded \"\r\n", " padded "},
      {"single quotes too", nullptr, "s", "k", "'x'", "[s]\r\nk='x'\r\n", "x"},
      {"unmatched quote stays", nullptr, "s", "k", "\"x", "[s]\r\nk=\"x\r\n", "\"x"},
      {"CR LF and NUL stripped", nullptr, "s", "k", std::string("a\r\n[evil]\0b", 11),
       "[s]\r\nk=a[evil]b\r\n", "a[evil]b"},
      {"names match without case, file keeps its spelling", "[Options]\r\nPolling=0\r\n",
       "OPTIONS", "polling", "1", "[Options]\r\nPolling=1\r\n", "1"},
      {"first duplicate key wins", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "3",
       "[s]\r\nk=3\r\nk=2\r\n", "3"},
      {"first duplicate section wins", "[s]\r\na=1\r\n[s]\r\nk=2\r\n", "s", "k", "3",
       "[s]\r\na=1\r\nk=3\r\n[s]\r\nk=2\r\n", "3"},
      {"other lines kept byte for byte",
       "; comment k=x\r\n  [ s ] trailing\n  k  =  old  \n\r\nodd line\r\n[t]\r\nk=t\r\n", "s", "k",
       "new", "; comment k=x\r\n  [ s ] trailing\nk=new\n\r\nodd line\r\n[t]\r\nk=t\r\n", "new"},
      {"new key after the section's last key", "[s]\r\na=1\r\n\r\n; about t\r\n[t]\r\n", "s",
       "k", "v", "[s]\r\na=1\r\nk=v\r\n\r\n; about t\r\n[t]\r\n", "v"},
      {"new key after a bare header", "[s]\n[t]\n", "s", "k", "v", "[s]\nk=v\r\n[t]\n", "v"},
      {"new section at the end, last line gets its end", "[t]\r\na=1", "s", "k", "v",
       "[t]\r\na=1\r\n[s]\r\nk=v\r\n", "v"},
      {"key before any section is in no section", "k=top\r\n", "s", "k", "v",
       "k=top\r\n[s]\r\nk=v\r\n", "v"},
      {"commented key is not the key", "[s]\r\n;k=old\r\n", "s", "k", "v",
       "[s]\r\nk=v\r\n;k=old\r\n", "v"},
      {"value with = and ; kept", nullptr, "s", "k", "a=b;c", "[s]\r\nk=a=b;c\r\n", "a=b;c"},
      {"byte-order mark kept", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "2",
       "\xEF\xBB\xBF[s]\r\nk=2\r\n", "2"},
      // A line written is UTF-8 beside lines of Windows-1252, which keep
      // their bytes, so that every character reads back.
      {"UTF-8 line beside a Windows-1252 one", "[s]\r\nname=Caf\xE9\r\n", "s", "k", "\xC3\xA9",
       "[s]\r\nname=Caf\xE9\r\nk=\xC3\xA9\r\n", "\xC3\xA9"},
      {"a folder Windows-1252 cannot hold", "[s]\r\nname=Caf\xE9\r\n", "s", "k",
       "/m/\xE5\x87\xBA\xE5\x8A\x9B/", "[s]\r\nname=Caf\xE9\r\nk=/m/\xE5\x87\xBA\xE5\x8A\x9B/\r\n",
       "/m/\xE5\x87\xBA\xE5\x8A\x9B/"},
      {"a replaced Windows-1252 line becomes UTF-8, the others keep their bytes",
       "[s]\r\na=Mot\xC3\xB6rhead\r\nb=Caf\xE9\r\nc=K\xF6ln\r\n", "s", "b", "\xE2\x9C\x93 Cr\xC3\xA8me",
       "[s]\r\na=Mot\xC3\xB6rhead\r\nb=\xE2\x9C\x93 Cr\xC3\xA8me\r\nc=K\xF6ln\r\n",
       "\xE2\x9C\x93 Cr\xC3\xA8me"},
      {"a new section in UTF-8", "[t]\r\nx=\xE9\r\n", "Caf\xC3\xA9", "k", "v",
       "[t]\r\nx=\xE9\r\n[Caf\xC3\xA9]\r\nk=v\r\n", "v"},
      {"a replaced key's Windows-1252 name is written in UTF-8", "[s]\r\nCaf\xE9=1\r\n", "s",
       "caf\xC3\xA9", "\xC3\xA9", "[s]\r\nCaf\xC3\xA9=\xC3\xA9\r\n", "\xC3\xA9"},
      {"a path's bytes are written as given", "[s]\r\nk=1\r\n", "s", "k", "/m/d\xE9st/",
       "[s]\r\nk=/m/d\xE9st/\r\n", "/m/d\xC3\xA9st/"},
      {"UTF-8 file stays so", "[s]\r\na=Mot\xC3\xB6rhead\r\n", "s", "k", "\xC3\xA9",
       "[s]\r\na=Mot\xC3\xB6rhead\r\nk=\xC3\xA9\r\n", "\xC3\xA9"},
      {"a lone CR is part of its line", "[a]\r\nx=1\r", "a", "y", "2", "[a]\r\nx=1\r\r\ny=2\r\n",
       "2"},
      {"a lone CR inside a line", "[a]\r\nx=1\ry=0\n", "a", "y", "2", "[a]\r\nx=1\ry=0\ny=2\r\n",
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first makes a nullptr before mean no file at all, rather than the previous
    // case's file.
    fs::remove(ini());
    if (c.before) writeFile(ini(), c.before);
    // A failed write ends the whole test, not just this case, since ASSERT returns from the test
    // body.
    ASSERT_TRUE(writeString(ini(), c.section, c.key, c.value));
    EXPECT_EQ(readFile(ini()), c.after);
    EXPECT_EQ(readString(ini(), c.section, c.key), c.readBack);
  }
}

TEST_F(ProfileTest, ReadRules) {
  // The key before any section and the section named by empty brackets would both have the empty
  // name. Yet only the key under an actual header is found, as the orphan and nameless cases show.
  writeFile(ini(),
            "orphan=1\n"
            "[Paths]\n"
            "Out =  \t \"/music/my files\" \t\n"
            "empty=\n"
            ";out=commented\n"
            "[paths]\n"
            "second=2\n"
            "[]\n"
            "nameless=3\n");
  struct Case {
    std::string section, key, value;
  } cases[] = {
      {"paths", "OUT", "/music/my files"},
      {" Paths ", " out ", "/music/my files"},
      {"paths", "empty", ""},
      {"paths", "second", ""},  // only the first [paths] counts
      {"", "orphan", ""},
      {"", "nameless", "3"},
      {"paths", "missing", ""},
      {"missing", "out", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readString(ini(), c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, EachLineIsDecodedByItself) {
  // band is valid UTF-8 and reads back as it is. city holds a lone Windows-1252 byte and reads
  // back converted to UTF-8, so each line's encoding is judged by itself.
  writeFile(ini(), "[s]\r\nband=Mot\xC3\xB6rhead\r\ncity=K\xF6ln\r\n");
  EXPECT_EQ(readString(ini(), "s", "band"), "Mot\xC3\xB6rhead");
  EXPECT_EQ(readString(ini(), "s", "city"), "K\xC3\xB6ln");
}

// A path is read as the bytes written, by the rules of every read.
TEST_F(ProfileTest, APathReadsBackAsItsBytes) {
  // readStringBytes still trims blanks and strips quotes but returns the stored bytes, while
  // readString turns the Windows-1252 byte into its UTF-8 pair. A ProfileSnapshot made from the
  // path gives the same two results.
  writeFile(ini(), "[s]\r\nlatin=  \"/m/d\xE9st/\" \r\nutf8=/m/\xE5\x87\xBA\xE5\x8A\x9B/\r\n");
  EXPECT_EQ(readStringBytes(ini(), "S", "latin"), "/m/d\xE9st/");
  EXPECT_EQ(readString(ini(), "s", "latin"), "/m/d\xC3\xA9st/");
  EXPECT_EQ(readStringBytes(ini(), "s", "utf8"), "/m/\xE5\x87\xBA\xE5\x8A\x9B/");
  EXPECT_EQ(readStringBytes(ini(), "s", "missing"), "");
  ProfileSnapshot snapshot(ini());
  EXPECT_EQ(snapshot.readStringBytes("s", "latin"), "/m/d\xE9st/");
  EXPECT_EQ(snapshot.readString("s", "latin"), "/m/d\xC3\xA9st/");
}

TEST_F(ProfileTest, AValueEndsAtNul) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs in the string. For q, the NUL cuts off the closing quote,
  // so the unmatched opening quote stays in the value.
  writeFile(ini(), "[s]\r\nk= a\0b \r\nq=\"x\0\"\r\n"s);
  EXPECT_EQ(readString(ini(), "s", "k"), "a");
  EXPECT_EQ(readString(ini(), "s", "q"), "\"x");
}

TEST_F(ProfileTest, NamesThatWouldMakeAnotherLineAreRefused) {
  // Each name holds a character that would read as a key separator, a header bracket, a comment
  // mark or a new line. The write is refused both when the file exists, leaving its bytes as they
  // were, and when it does not, creating no file.
  const std::string before = "[s]\r\nk=1\r\n";
  struct Case {
    std::string section, key;
  } cases[] = {{"s", "a=b"}, {"s", "[t]"}, {"s", "k]"}, {"s", "[k"}, {"s", ";k"},
               {"s]", "k"},  {"[s", "k"},  {"a=b", "k"}, {"x]\r\n[y", "k"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key);
    writeFile(ini(), before);
    EXPECT_FALSE(writeString(ini(), c.section, c.key, "v"));
    EXPECT_EQ(readFile(ini()), before);
    fs::remove(ini());
    EXPECT_FALSE(writeString(ini(), c.section, c.key, "v"));
    EXPECT_FALSE(fs::exists(ini()));
  }
}

TEST_F(ProfileTest, ALinkedFileStaysALinkAndItsFileGetsTheText) {
  // The write goes through the link: the link itself remains, and the file it points to holds the
  // new value.
  fs::create_directories(root() + "dotfiles");
  const std::string real = root() + "dotfiles/corvane.ini";
  writeFile(real, "[options]\r\npolling=0\r\n");
  fs::create_symlink(real, ini());
  ASSERT_TRUE(writeString(ini(), "options", "polling", "1"));
  EXPECT_TRUE(fs::is_symlink(ini()));
  EXPECT_EQ(readFile(real), "[options]\r\npolling=1\r\n");
  EXPECT_EQ(readString(ini(), "options", "polling"), "1");
}

TEST_F(ProfileTest, AFileTheUserMayNotWriteIsAFailedWrite) {
  // The root and app folder are opened up so the ordinary user can reach the file, which is then
  // made read-only for everyone. The write runs as that user, since a superuser could write the
  // file anyway.
  fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(appFolder(), fs::perms::all);
  const std::string before = "[options]\r\npolling=0\r\n";
  writeFile(ini(), before);
  fs::permissions(ini(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::optional<bool> written =
      testsupport::runAsOrdinaryUser([&] { return writeString(ini(), "options", "polling", "1"); });
  // runAsOrdinaryUser gives no value when there is no such user to run as, and then the test is
  // skipped.
  if (!written) GTEST_SKIP() << "no ordinary user to run as here";
  EXPECT_FALSE(*written);
  EXPECT_EQ(readFile(ini()), before);
}

TEST_F(ProfileTest, ReadCreatesNothing) {
  EXPECT_EQ(readString(ini(), "s", "k"), "");
  // A read creates neither a missing file nor a missing folder, so the app folder must stay empty.
  EXPECT_EQ(readString(appFolder() + "nofolder/x.ini", "s", "k"), "");
  EXPECT_TRUE(fs::is_empty(appFolder()));
}

TEST_F(ProfileTest, LongValuesSurviveWhole) {
  // Three hundred characters plus an end marker, so a value cut anywhere shows in the comparison.
  std::string longValue(300, 'x');
  longValue += "-end";
  ASSERT_TRUE(writeString(ini(), "s", "k", longValue));
  EXPECT_EQ(readString(ini(), "s", "k"), longValue);
}

TEST_F(ProfileTest, WriteIntoAMissingFolderFailsAndCreatesNothing) {
  EXPECT_FALSE(writeString(appFolder() + "nofolder/x.ini", "s", "k", "v"));
  EXPECT_FALSE(fs::exists(appFolder() + "nofolder"));
}

TEST_F(ProfileTest, TwoProcessesWritingDifferentKeysLoseNothing) {
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    // Each child writes 50 keys of its own into one shared section and leaves with _exit, which
    // skips the exit handlers of the forked copy. Its exit status says whether every write
    // succeeded.
    children[p] = fork();
    if (children[p] == 0) {
      bool ok = true;
      for (int i = 0; i < 50; ++i)
        ok = writeString(ini(), "jobs", "p" + std::to_string(p) + "k" + std::to_string(i),
                         std::to_string(i)) && ok;
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 50; ++i)
      EXPECT_EQ(readString(ini(), "jobs", "p" + std::to_string(p) + "k" + std::to_string(i)),
                std::to_string(i));
  // Every line must land exactly once. Per process, p0k0 to p0k9 give lines like p0k0=0 plus CR
  // LF, 8 bytes each, and p0k10 to p0k49 give 10 bytes each, all after the 8-byte header.
  EXPECT_EQ(readFile(ini()).size(), std::string("[jobs]\r\n").size() + 2 * (10 * 8 + 40 * 10));
}
