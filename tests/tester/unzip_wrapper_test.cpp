// cUnzip on archives written by libzip in the test: its entry list, its
// selection, its four events and their answers, and where extracted files go.
#include "tester/unzip_wrapper.h"

#include <filesystem>
#include <stdexcept>

#include "platform/unzip.h"
#include "support/test_env.h"
#include "support/zip_writer.h"
#include "tester_fixture.h"

namespace fs = std::filesystem;
using testsupport::filesIn;
using testsupport::readFile;
using testsupport::writeFile;
using testsupport::WriteZip;
using testsupport::ZipEntrySpec;
using tovrtest::cUnzip;

namespace {

class UnzipWrapperTest : public testsupport::TempEnv {
 protected:
  std::string zip() const { return root() + "forceASPI17.zip"; }
  std::string out() const { return root() + "out"; }
  // Lists the archive into `unzip` and points its extraction at out().
  void open(cUnzip& unzip) {
    // setZipFile empties the record list, so Directory has to follow it; calling Directory again
    // without it appends a second copy of the records, as EntriesWithTheirFolders shows.
    unzip.setZipFile(zip());
    unzip.Directory();
    unzip.setUnzipFolder(out());
  }
  // Every file below root(), as paths relative to it.
  std::vector<std::string> everything() {
    std::vector<std::string> files;
    // Only files are kept, as paths relative to root(). The list is sorted because the order of a
    // directory walk is unspecified, and the comparisons below depend on order.
    for (const auto& e : fs::recursive_directory_iterator(root()))
      if (!e.is_directory()) files.push_back(fs::relative(e.path(), root()).string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(UnzipWrapperTest, EntriesWithTheirFolders) {
  // The third field marks a folder entry. So five entries give four records, numbered from 1 in
  // archive order with the folder skipped: 1 Aspi32.sys, 2 Apix.vxd, 3 rooted.txt, 4 name.dll.
  WriteZip(zip(), {{"WinNT/Aspi32.sys", "nt"},
                   {"WinNT/", "", true},
                   {"Win9x/Apix.vxd", "9x"},
                   {"/rooted.txt", "r"},
                   {"deep/er/name.dll", "d"}});
  cUnzip unzip;
  open(unzip);
  // A leading slash leaves an empty folder, and nested folders come back joined with backslashes
  // ("deep\\er").
  ASSERT_EQ(unzip.FileCount(), 4) << "the folder entry adds no record";
  EXPECT_EQ(unzip.FileDirectory(1), "WinNT");
  EXPECT_EQ(unzip.Filename(1), "Aspi32.sys");
  EXPECT_EQ(unzip.FileDirectory(2), "Win9x");
  EXPECT_EQ(unzip.Filename(3), "rooted.txt");
  EXPECT_EQ(unzip.FileDirectory(3), "");
  EXPECT_EQ(unzip.FileDirectory(4), "deep\\er");
  // Records start out selected.
  EXPECT_TRUE(unzip.FileSelected(2));
  // Index 0 and index 5 (one past the count) both lie outside 1..FileCount() and throw
  // std::out_of_range.
  EXPECT_THROW(unzip.Filename(0), std::out_of_range);
  EXPECT_THROW(unzip.setFileSelected(5, true), std::out_of_range);

  // Listing again without setZipFile adds the same four records once more: 4 + 4 = 8.
  unzip.Directory();
  EXPECT_EQ(unzip.FileCount(), 8) << "a second listing appends";
  unzip.setZipFile(zip());
  EXPECT_EQ(unzip.FileCount(), 0) << "setting the archive empties the list";
  // Setting the archive again when the list is already empty still leaves zero records.
  unzip.setZipFile(zip());
  EXPECT_EQ(unzip.FileCount(), 0);
}

TEST_F(UnzipWrapperTest, TheSelectionDecidesWhatIsExtracted) {
  WriteZip(zip(), {{"WinNT/Aspi32.sys", "nt"}, {"Win9x/Apix.vxd", "9x"}, {"/rooted.txt", "r"}});
  // `selected` holds the flags for records 1..3. `written` holds the file names expected in out():
  // bare names, because the entry's folder is not recreated there.
  struct Case {
    std::vector<bool> selected;
    std::vector<std::string> written;
    int status;
  };
  const Case cases[] = {
      {{true, false, false}, {"Aspi32.sys"}, platform::kUnzipOk},
      {{false, false, true}, {"rooted.txt"}, platform::kUnzipOk},
      {{true, true, true}, {"Apix.vxd", "Aspi32.sys", "rooted.txt"}, platform::kUnzipOk},
      {{false, false, false}, {}, platform::kUnzipNothingFound},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty out(), so files written by an earlier case are not counted.
    fs::remove_all(out());
    fs::create_directories(out());
    cUnzip unzip;
    open(unzip);
    // setFileSelected is 1-based, so record i takes flag i - 1.
    for (int i = 1; i <= 3; ++i) unzip.setFileSelected(i, c.selected[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(unzip.Unzip(), c.status);
    EXPECT_EQ(filesIn(out()), c.written);
  }
}

// Whatever an entry is called, nothing lands outside the folder, and a link
// at the target is replaced, never written through.
TEST_F(UnzipWrapperTest, NothingIsWrittenOutsideTheFolder) {
  // These are names with "..", an absolute path, backslash "..", a folder, and a link entry whose
  // content is its target (fourth flag). The test expects them to land in out() by their last name
  // part, apart from the link entry, which is skipped.
  WriteZip(zip(), {{"../../evil1", "1"},
                   {"/etc/evil2", "2"},
                   {"a\\..\\..\\evil3", "3"},
                   {"WinNT/", "", true},
                   {"linked", "../../victim", false, true},
                   {"target", "new"}});
  // A link out/target pointing at root()/victim means that writing through the link would change
  // "precious".
  writeFile(root() + "victim", "precious");
  fs::create_directories(out());
  fs::create_symlink(root() + "victim", out() + "/target");
  cUnzip unzip;
  std::vector<std::string> asked;
  // Of these entries, only out/target already exists. So exactly one question is expected, with
  // its path in backslash form, and it is answered with overwrite.
  unzip.OverwritePrompt = [&asked](const std::string& file, int& response) {
    asked.push_back(file);
    response = platform::kUnzipOverwrite;
  };
  open(unzip);
  // The skipped link entry turns the result into kUnzipWarning, while the other entries are still
  // written.
  EXPECT_EQ(unzip.Unzip(), platform::kUnzipWarning) << "the link entry is passed over";
  // The record of the folders that hold temporaries lies in the settings folder.
  EXPECT_EQ(everything(),
            (std::vector<std::string>{"app/tmpdirs.dat", "forceASPI17.zip", "out/evil1", "out/evil2",
                                      "out/evil3", "out/target", "victim"}));
  EXPECT_EQ(readFile(root() + "victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(out() + "/target"));
  EXPECT_EQ(readFile(out() + "/target"), "new");
  EXPECT_EQ(asked, std::vector<std::string>{tovrtest::SlashToBackslash(out() + "/target")});
}

TEST_F(UnzipWrapperTest, OverwriteAnswers) {
  WriteZip(zip(), {{"a.dll", "new a"}, {"b.dll", "new b"}});
  // 100 is the starting answer (keep), and 0 leaves that answer unchanged. Only 102 makes the
  // expected contents "new a".
  for (int answer : {100, 102, 0}) {
    // The old files are rewritten on every round, because the 102 round replaces them.
    writeFile(out() + "/a.dll", "old a");
    writeFile(out() + "/b.dll", "old b");
    cUnzip unzip;
    int asked = 0;
    unzip.OverwritePrompt = [&asked, answer](const std::string&, int& response) {
      EXPECT_EQ(response, 100) << "the answer starts as keep";
      ++asked;
      if (answer) response = answer;
    };
    open(unzip);
    unzip.Unzip();
    // Both archive entries already exist in out(), so each round asks two questions.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(readFile(out() + "/a.dll"), answer == 102 ? "new a" : "old a") << answer;
  }
}

TEST_F(UnzipWrapperTest, CancelBeforeAnEntryStopsAndProgressFollowsEachWrite) {
  WriteZip(zip(), {{"one", "1"}, {"dir/two", "2"}, {"three", "3"}});
  cUnzip unzip;
  std::vector<std::string> events;
  // Cancel is asked before each entry, using the stored name with backslashes. Setting it on
  // "three" stops the call before "three" is written.
  unzip.Cancel = [&events](const std::string& entry, bool& cancel) {
    events.push_back("cancel? " + entry);
    cancel = entry == "three";
  };
  // Progress follows each written file with a count of 1 and an "inflating:" line; "dir/two" is
  // written as out\two.
  unzip.Progress = [&events](int32_t count, const std::string& text) {
    events.push_back(std::to_string(count) + " " + text);
  };
  open(unzip);
  EXPECT_EQ(unzip.Unzip(), platform::kUnzipCancelled);
  const std::string folder = tovrtest::SlashToBackslash(out());
  EXPECT_EQ(events, (std::vector<std::string>{"cancel? one", "1   inflating: " + folder + "\\one",
                                              "cancel? dir\\two",
                                              "1   inflating: " + folder + "\\two",
                                              "cancel? three"}));
  EXPECT_EQ(filesIn(out()), (std::vector<std::string>{"one", "two"}));
}

TEST_F(UnzipWrapperTest, ARefusedPasswordCancelsTheRestOfTheCallWithOneQuestion) {
  // The fifth field encrypts "a" and "b" with the password; "plain" is stored unencrypted.
  WriteZip(zip(), {{"a", "secret a", false, false, "fenlubra"},
                   {"b", "secret b", false, false, "fenlubra"},
                   {"plain", "p"}});
  // Both an empty answer and a blank one count as a refusal. After the first refusal "b" is
  // skipped without another event, "plain" is still written, and the result is kUnzipWarning.
  for (const char* answer : {"", "   "}) {
    fs::remove_all(out());
    cUnzip unzip;
    int asked = 0;
    unzip.PasswordRequest = [&asked, answer](std::string& password, bool& cancel) {
      EXPECT_EQ(password, "");
      EXPECT_FALSE(cancel);
      ++asked;
      password = answer;
    };
    open(unzip);
    EXPECT_EQ(unzip.Unzip(), platform::kUnzipWarning);
    EXPECT_EQ(asked, 1) << "later questions are refused without an event";
    EXPECT_EQ(filesIn(out()), std::vector<std::string>{"plain"});
  }
  // Setting cancel refuses the entry even when the password supplied with it is correct, so only
  // one question is asked.
  cUnzip unzip;
  int asked = 0;
  unzip.PasswordRequest = [&asked](std::string& password, bool& cancel) {
    ++asked;
    password = "fenlubra";
    cancel = true;
  };
  open(unzip);
  unzip.Unzip();
  EXPECT_EQ(asked, 1) << "cancel refuses too";
}

// The wizard's own answers: overwrite, and the archive password of the
// settings, "fenlubra" when none is set.
class WizardUnzipTest : public testertest::TesterTest {};

TEST_F(WizardUnzipTest, EncryptedEntriesOpenWithTheArchivePassword) {
  WriteZip(root() + "x.zip", {{"a", "secret", false, false, "fenlubra"}, {"b", "plain"}});
  writeFile(appFolder() + "a", "old");
  // window() supplies the wizard's own cUnzip, already wired with its answers.
  auto& w = window();
  w.m_cUnzip->setZipFile(root() + "x.zip");
  w.m_cUnzip->Directory();
  w.m_cUnzip->setUnzipFolder(root() + "out");
  EXPECT_EQ(w.m_cUnzip->Unzip(), platform::kUnzipOk);
  EXPECT_EQ(readFile(root() + "out/a"), "secret");

  WriteZip(root() + "y.zip", {{"a", "other", false, false, "s3cret"}, {"b", "plain"}});
  // The second archive uses another password, which is placed in the settings before Unzip. out/a
  // already exists from the first extraction, so the overwrite answer is exercised.
  writeFile(appFolder() + "corvane.ini", "[tester]\r\nzip_password=s3cret\r\n");
  w.m_cUnzip->setZipFile(root() + "y.zip");
  w.m_cUnzip->Directory();
  EXPECT_EQ(w.m_cUnzip->Unzip(), platform::kUnzipOk) << "and the existing file is overwritten";
  EXPECT_EQ(readFile(root() + "out/a"), "other");
}

}  // namespace
