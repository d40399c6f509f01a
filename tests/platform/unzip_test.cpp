/*
 * Tests Unzip, which reads a zip archive and either lists its entries through the message callback
 * or writes them into a folder, reporting the outcome as a return code. Each test builds its
 * archive with WriteZip under the temporary root, runs Unzip through the fixture, then checks the
 * code, the files left in the folder and what the callbacks saw. The cases cover a bad or absent
 * archive, entry names that reach outside the folder, existing files and symbolic links at the
 * target, include lists, cancelling, passwords, the size limit, options and unknown compression
 * methods.
 */
#include "platform/unzip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_env.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::filesIn;
using testsupport::readFile;
using testsupport::TempEnv;
using testsupport::WriteZip;
using testsupport::writeFile;
using testsupport::ZipEntrySpec;

namespace {

class UnzipTest : public TempEnv {
 protected:
  std::string zip() const { return root() + "archive.zip"; }
  std::string out() const { return root() + "out"; }
  // Fills in the archive and folder so a test passes only what it varies; a print callback is
  // installed only when the caller gave none, so every printed line lands in `printed`.
  int extract(const std::vector<std::string>& include = {}, UnzipCallbacks callbacks = {},
              UnzipOptions options = {}) {
    options.archive = zip();
    options.folder = out();
    if (!callbacks.print) callbacks.print = [this](const std::string& t) { printed.push_back(t); };
    return Unzip(options, include, {}, callbacks);
  }
  // Collects printed lines across every extract call of a test and is never cleared.
  std::vector<std::string> printed;
};

// Listing reports each entry, directory entries included, in archive order; size 6 is the length
// of "driver".
TEST_F(UnzipTest, ListsEveryEntryWithItsFacts) {
  WriteZip(zip(), {{"WinNT/Aspi32.sys", "driver"}, {"WinNT/", "", true}, {"readme.txt", "hello"}});
  std::vector<UnzipEntry> listed;
  UnzipOptions options;
  options.listOnly = true;
  options.archive = zip();
  UnzipCallbacks callbacks;
  callbacks.message = [&listed](const UnzipEntry& e) { listed.push_back(e); };
  EXPECT_EQ(Unzip(options, {}, {}, callbacks), kUnzipOk);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].name, "WinNT/Aspi32.sys");
  EXPECT_EQ(listed[0].size, 6u);
  EXPECT_EQ(listed[1].name, "WinNT/");
  EXPECT_EQ(listed[2].name, "readme.txt");
  EXPECT_FALSE(fs::exists(out())) << "listing writes nothing";
}

// Both a file that is not a zip and a file that does not exist give kUnzipNoArchive.
TEST_F(UnzipTest, NoArchiveIsSaid) {
  writeFile(zip(), "not a zip archive at all");
  EXPECT_EQ(extract(), kUnzipNoArchive);
  fs::remove(zip());
  EXPECT_EQ(extract(), kUnzipNoArchive);
}

// Whatever an entry's name says, what is written lands in the folder by its
// base name, and unsafe entries are passed over.
TEST_F(UnzipTest, EntriesLandInTheFolderByBaseNameOnly) {
  WriteZip(zip(), {{"../../evil1", "1"},
                   {"/etc/evil2", "2"},
                   {"a\\..\\..\\evil3", "3"},
                   {"deep/er/evil4", "4"},
                   {"WinNT/", "", true},
                   {"dots/..", "5"},
                   {"dot/.", "6"},
                   {"bell\a.txt", "7"},
                   {"link", "/etc/passwd", false, true}});
  // The warning comes from the skipped entries: the directory, "..", ".", the name holding a
  // control character and the symbolic link.
  EXPECT_EQ(extract(), kUnzipWarning);
  // Each written entry keeps only its last component, with a backslash also taken as a separator,
  // so "a\..\..\evil3" becomes evil3.
  EXPECT_EQ(filesIn(out()), (std::vector<std::string>{"evil1", "evil2", "evil3", "evil4"}));
  EXPECT_EQ(readFile(out() + "/evil3"), "3");
  EXPECT_EQ(filesIn(root()), (std::vector<std::string>{"app", "archive.zip", "home", "out",
                                                       "runtime", "windows"}))
      << "nothing beside the folder";
}

TEST_F(UnzipTest, AnExistingFileIsAskedAbout) {
  WriteZip(zip(), {{"keep.txt", "new"}, {"over.txt", "new"}});
  writeFile(out() + "/keep.txt", "old");
  writeFile(out() + "/over.txt", "old");
  std::vector<std::string> asked;
  UnzipCallbacks callbacks;
  callbacks.replace = [&asked](const std::string& path) {
    asked.push_back(path);
    return path.ends_with("over.txt") ? kUnzipOverwrite : kUnzipKeep;
  };
  // keep.txt is kept, so not every entry was written.
  EXPECT_EQ(extract({}, callbacks), kUnzipWarning) << "a kept file counts as not written";
  // The callback gets the full target path, in archive order.
  EXPECT_EQ(asked, (std::vector<std::string>{out() + "/keep.txt", out() + "/over.txt"}));
  EXPECT_EQ(readFile(out() + "/keep.txt"), "old");
  EXPECT_EQ(readFile(out() + "/over.txt"), "new");
}

TEST_F(UnzipTest, ASymbolicLinkAtTheTargetIsReplacedNotWrittenThrough) {
  WriteZip(zip(), {{"lame", "encoder"}, {"other", "x"}});
  writeFile(root() + "victim", "precious");
  fs::create_directories(out());
  fs::create_symlink(root() + "victim", out() + "/lame");
  UnzipCallbacks callbacks;
  callbacks.replace = [](const std::string&) { return kUnzipOverwrite; };
  // A symbolic link pointing outside the folder sits where "lame" is written; overwriting must
  // replace the link itself.
  EXPECT_EQ(extract({}, callbacks), kUnzipOk);
  EXPECT_EQ(readFile(root() + "victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(out() + "/lame"));
  EXPECT_EQ(readFile(out() + "/lame"), "encoder");
}

TEST_F(UnzipTest, IncludeListPicksEntriesAndTellsWhatItDidNotFind) {
  WriteZip(zip(), {{"WinNT/Aspi32.sys", "nt"}, {"Win9x/Apix.vxd", "9x"}, {"/root.txt", "r"}});
  // "root.txt" picks the entry stored as "/root.txt", so a leading slash does not stop a match.
  EXPECT_EQ(extract({"WinNT/Aspi32.sys", "root.txt"}), kUnzipOk);
  EXPECT_EQ(filesIn(out()), (std::vector<std::string>{"Aspi32.sys", "root.txt"}));
  // With one name spelled with backslashes and one absent from the archive, the result is
  // kUnzipNothingFound; replace answers overwrite in case Aspi32.sys is met again.
  EXPECT_EQ(extract({"WinNT\\Aspi32.sys", "Win9x/missing.vxd"},
                    {.replace = [](const std::string&) { return kUnzipOverwrite; }}),
            kUnzipNothingFound);
}

TEST_F(UnzipTest, ServiceCallbackStopsBeforeAnEntry) {
  WriteZip(zip(), {{"one", "1"}, {"two", "2"}, {"three", "3"}});
  std::vector<std::string> seen;
  UnzipCallbacks callbacks;
  // Called before each entry; returning true for "two" cancels before it is written, so only "one"
  // is written and printed.
  callbacks.service = [&seen](const std::string& entry, uint64_t) {
    seen.push_back(entry);
    return entry == "two";
  };
  EXPECT_EQ(extract({}, callbacks), kUnzipCancelled);
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(filesIn(out()), std::vector<std::string>{"one"});
  EXPECT_EQ(printed, std::vector<std::string>{"  inflating: " + out() + "/one"});
}

TEST_F(UnzipTest, PasswordIsAskedOnceAndTriedOnLaterEntries) {
  WriteZip(zip(), {{"a", "secret a", false, false, "fenlubra"},
                   {"b", "secret b", false, false, "fenlubra"},
                   {"c", "plain"}});
  int asked = 0;
  UnzipCallbacks callbacks;
  // Fills the password and returns true to supply it.
  callbacks.password = [&asked](const std::string&, std::string& password) {
    ++asked;
    password = "fenlubra";
    return true;
  };
  EXPECT_EQ(extract({}, callbacks), kUnzipOk);
  // The password given for "a" is tried on "b" without asking again; the plain "c" never asks.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(readFile(out() + "/a"), "secret a");
  EXPECT_EQ(readFile(out() + "/b"), "secret b");
}

TEST_F(UnzipTest, AWrongOrRefusedPasswordWritesNothingOfTheEntry) {
  WriteZip(zip(), {{"a", "secret a", false, false, "fenlubra"}, {"c", "plain"}});
  // "wrong" is supplied and fails; "" makes the callback return false, a refusal. Either way only
  // "c" is written.
  for (const char* given : {"wrong", ""}) {
    fs::remove_all(out());
    UnzipCallbacks callbacks;
    callbacks.password = [given](const std::string&, std::string& password) {
      password = given;
      return *given != '\0';
    };
    EXPECT_EQ(extract({}, callbacks), kUnzipWarning) << given;
    EXPECT_EQ(filesIn(out()), std::vector<std::string>{"c"}) << given;
  }
}

TEST_F(UnzipTest, EntriesOverTheLimitArePassedOver) {
  // One byte over kUnzipMostBytes.
  WriteZip(zip(), {{"big", std::string(kUnzipMostBytes + 1, '\0')}, {"small", "s"}});
  EXPECT_EQ(extract(), kUnzipWarning);
  EXPECT_EQ(filesIn(out()), std::vector<std::string>{"small"});
}

TEST_F(UnzipTest, OptionsNewerOnlyAndUnderscores) {
  const std::time_t old = 1000000000;
  // The entry time 1000000000 is older than the file writeFile makes now, so extractOnlyNewer
  // leaves the disk copy; spaceToUnderscore maps "older entry" to older_entry.
  WriteZip(zip(), {{"older entry", "from archive", false, false, "", old}, {"x", "x"}});
  writeFile(out() + "/older_entry", "newer on disk");
  UnzipOptions options;
  options.extractOnlyNewer = true;
  options.spaceToUnderscore = true;
  UnzipCallbacks callbacks;
  callbacks.replace = [](const std::string&) { return kUnzipOverwrite; };
  EXPECT_EQ(extract({}, callbacks, options), kUnzipOk);
  EXPECT_EQ(readFile(out() + "/older_entry"), "newer on disk");
  options.extractOnlyNewer = false;
  EXPECT_EQ(extract({}, callbacks, options), kUnzipOk);
  EXPECT_EQ(readFile(out() + "/older_entry"), "from archive");
  struct stat st {};
  ASSERT_EQ(::stat((out() + "/older_entry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, old) << "the entry's time is kept";
}

// An entry packed or encrypted in a way the library cannot read is passed
// over before the library is asked to open it.
TEST_F(UnzipTest, EntriesOfAnUnknownMethodArePassedOver) {
  WriteZip(zip(), {{"odd", "packed oddly"}, {"plain", "p"}});
  std::string bytes = readFile(zip());
  // The method field sits 8 bytes into a local header and 10 into a central directory header; find
  // returns the first occurrence, the first entry's, and both are set to 0xFFFF.
  for (const char* header : {"PK\x03\x04", "PK\x01\x02"}) {
    const size_t at = bytes.find(header);  // the first entry's headers
    ASSERT_NE(at, std::string::npos);
    const size_t method = at + (header[2] == 3 ? 8 : 10);
    bytes[method] = '\xFF';
    bytes[method + 1] = '\xFF';
  }
  writeFile(zip(), bytes);
  EXPECT_EQ(extract(), kUnzipWarning);
  EXPECT_EQ(filesIn(out()), std::vector<std::string>{"plain"});
  EXPECT_EQ(printed.front(), "  skipping: odd (unknown compression)");
}

}  // namespace
