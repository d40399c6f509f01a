// The two downloads of the last page, from a web server on the loopback
// interface: what is kept, what is installed, the boxes and the manual pages.
#include <sys/stat.h>
#include <sys/wait.h>

#include <QCryptographicHash>
#include <QFrame>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>

#include "common/run_once.h"
#include "platform/atomic_file.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/launcher.h"
#include "platform/prompter.h"
#include "platform/paths.h"
#include "platform/session.h"
#include "platform/textfile.h"
#include "support/event_loop.h"
#include "support/fake_clock.h"
#include "support/fake_identity.h"
#include "support/http_server.h"
#include "support/modal_boxes.h"
#include "support/processes.h"
#include "support/zip_writer.h"
#include "tester/aspi_layer.h"
#include "tester_fixture.h"

namespace fs = std::filesystem;
using platform::Answer;
using testsupport::filesIn;
using testsupport::HttpServer;
using testsupport::readFile;
using testsupport::writeFile;
using testsupport::ZipEntrySpec;

namespace {

std::string sha256(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

std::string zipBytes(const std::string& scratch, const std::vector<ZipEntrySpec>& entries) {
  testsupport::WriteZip(scratch, entries);
  const std::string bytes = readFile(scratch);
  fs::remove(scratch);
  return bytes;
}

const std::string kLame = "#!/bin/sh\necho lame\n";

class DownloadsTest : public testertest::TesterTest {
 protected:
  void SetUp() override {
    TesterTest::SetUp();
    clock.stepEachRead(1000);
  }
  // Serves `body` as the encoder archive, with the sum `sum` in the settings.
  void encoderAt(const std::string& path, const std::string& sum) {
    writeFile(appFolder() + "corvane.ini", "[tester]\r\nencoder_zip_url=" + server.url(path) +
                                               "\r\nencoder_zip_sha256=" + sum + "\r\n");
  }
  void aspiAt(const std::string& path, const std::string& sum) {
    writeFile(appFolder() + "corvane.ini", "[tester]\r\naspi_zip_url=" + server.url(path) +
                                               "\r\naspi_zip_sha256=" + sum + "\r\n");
  }
  // The wizard on its last page.
  class tovrtest::frmTovrtest& lastPage() {
    auto& w = window();
    w.frmFirst->hide();
    w.frmLast->setEnabled(true);
    w.frmLast->show();
    w.Command1->setEnabled(true);
    return w;
  }
  std::vector<platform::LaunchRecord> pages() { return platform::launchRecords(); }
  platform::LaunchRecord manualPage(const char* name) {
    return {"document", {platform::ShippedFile(name)}};
  }

  HttpServer server;
  testsupport::FakeClock clock{0};
};

TEST_F(DownloadsTest, TheEncoderIsInstalledWhenItsSumMatches) {
  const std::string archive =
      zipBytes(root() + "z.zip", {{"lame.exe", kLame}, {"doc/readme.txt", "read me"}});
  server.route("/enc.zip", {200, archive});
  encoderAt("/enc.zip", sha256(archive));
  prompter.answerBox(Answer::OK);
  prompter.answerBox(Answer::OK);
  auto& w = lastPage();
  ASSERT_FALSE(w.LamePresent);
  ASSERT_TRUE(w.cmdGogetenc->isEnabledTo(w.frmLast));
  w.cmdGogetenc_Click();
  EXPECT_EQ(boxTitles(), (std::vector<std::string>{"Get LAME Encoder", "LAME Encoder found"}));
  EXPECT_EQ(prompter.boxes()[1].text, "Lame.exe is installed for Corvane to use.");
  EXPECT_EQ(readFile(appFolder() + "lame"), kLame);
  struct stat st {};
  ASSERT_EQ(::stat((appFolder() + "lame").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(platform::ProgramPath("lame"), appFolder() + "lame");
  EXPECT_FALSE(fs::exists(appFolder() + "enc_mp3.zip")) << "the archive is deleted";
  EXPECT_FALSE(fs::exists(appFolder() + "lame.exe"));
  EXPECT_TRUE(w.LamePresent);
  EXPECT_FALSE(w.cmdGogetenc->isEnabledTo(w.frmLast));
  EXPECT_TRUE(w.Command1->isEnabled());
  EXPECT_TRUE(pages().empty());
}

TEST_F(DownloadsTest, AnEncoderNamedLameWorksToo) {
  const std::string archive = zipBytes(root() + "z.zip", {{"lame", kLame}, {"other", "x"}});
  server.route("/enc.zip", {200, archive});
  encoderAt("/enc.zip", sha256(archive));
  prompter.answerBox(Answer::OK);
  prompter.answerBox(Answer::OK);
  lastPage().cmdGogetenc_Click();
  EXPECT_EQ(platform::ProgramPath("lame"), appFolder() + "lame");
}

// Every failed download keeps nothing, says so and opens the manual page.
TEST_F(DownloadsTest, AFailedDownloadKeepsNothing) {
  const std::string archive = zipBytes(root() + "z.zip", {{"lame.exe", kLame}, {"x", "x"}});
  server.route("/enc.zip", {200, archive});
  server.route("/cut.zip", {200, archive, {}, archive.size() / 2});
  server.route("/big.zip", {200, std::string(platform::kDownloadMostBytes + 1, 'b')});
  writeFile(root() + "local.zip", archive);
  server.route("/to-file", {302, "", {{"Location", "file://" + root() + "local.zip"}}});
  struct Case {
    const char* path;
    std::string sum;
    bool mismatch;
  };
  const Case cases[] = {
      {"/enc.zip", sha256("another archive"), true},
      {"/enc.zip", "", true},
      {"/missing.zip", sha256(archive), false},
      {"/cut.zip", sha256(archive), false},
      {"/big.zip", sha256(archive), false},
      {"/to-file", sha256(archive), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    encoderAt(c.path, c.sum);
    prompter.answerBox(Answer::OK);
    if (c.mismatch) prompter.answerBox(Answer::OK);
    prompter.answerBox(Answer::OK);
    platform::launchRecords().clear();
    const size_t before = prompter.boxes().size();
    if (tovrtest::frmTovrtestLoaded()) delete &tovrtest::frmTovrtest();
    auto& w = lastPage();
    w.cmdGogetenc_Click();
    const auto boxes = prompter.boxes();
    ASSERT_EQ(boxes.size(), before + (c.mismatch ? 3 : 2));
    if (c.mismatch) {
      EXPECT_EQ(boxes[before + 1].text,
                "The downloaded file did not match its SHA-256 checksum and was deleted.");
      EXPECT_EQ(boxes[before + 1].icon, platform::Icon::Exclamation);
    }
    EXPECT_EQ(boxes.back().text,
              "LAME exe collection cancelled, the page shown next will give you a link to get "
              "LAME exe manually.");
    EXPECT_EQ(boxes.back().title, "tovrtest");
    EXPECT_EQ(pages(), std::vector<platform::LaunchRecord>{manualPage("enclink.htm")});
    EXPECT_EQ(filesIn(appFolder()), (std::vector<std::string>{"corvane", "corvane.ini"}));
    EXPECT_FALSE(w.cmdGogetenc->isEnabledTo(w.frmLast)) << "the button is spent";
    EXPECT_TRUE(w.Command1->isEnabled());
  }
}

// The close box does nothing while the archive is unpacked and in the pause
// after it: the install ends and the window stays until it has.
TEST_F(DownloadsTest, TheCloseBoxWaitsWhileTheEncoderIsInstalled) {
  const std::string archive = zipBytes(root() + "z.zip", {{"lame.exe", kLame}, {"x", "x"}});
  server.route("/enc.zip", {200, archive});
  encoderAt("/enc.zip", sha256(archive));
  prompter.answerBox(Answer::OK);
  prompter.answerBox(Answer::OK);
  auto& w = lastPage();
  // Closes whenever events run between the unpacking and the archive's deletion.
  std::vector<bool> closed;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (tovrtest::frmTovrtestLoaded() && fs::exists(appFolder() + "lame") &&
        fs::exists(appFolder() + "enc_mp3.zip"))
      closed.push_back(w.close());
  });
  closer.start(0);
  w.cmdGogetenc_Click();
  closer.stop();
  ASSERT_FALSE(closed.empty()) << "no close was tried";
  EXPECT_EQ(closed, std::vector<bool>(closed.size(), false));
  EXPECT_TRUE(tovrtest::frmTovrtestLoaded());
  EXPECT_EQ(boxTitles(), (std::vector<std::string>{"Get LAME Encoder", "LAME Encoder found"}));
  // The close asked for meanwhile is carried out once the install has returned.
  EXPECT_TRUE(testsupport::spinUntil([] { return !tovrtest::frmTovrtestLoaded(); }));
}

// The close box stops a download under way, keeps nothing of it and closes
// the window once it has stopped, without the boxes of a failed download.
TEST_F(DownloadsTest, TheCloseBoxStopsADownload) {
  server.serve([](const testsupport::HttpRequest&) {
    QMetaObject::invokeMethod(
        qApp, [] { if (tovrtest::frmTovrtestLoaded()) tovrtest::frmTovrtest().close(); },
        Qt::QueuedConnection);
    return testsupport::HttpResponse::silence();
  });
  encoderAt("/enc.zip", sha256("the archive"));
  prompter.answerBox(Answer::OK);
  lastPage().cmdGogetenc_Click();
  EXPECT_TRUE(testsupport::spinUntil([] { return !tovrtest::frmTovrtestLoaded(); }));
  EXPECT_EQ(boxTitles(), std::vector<std::string>{"Get LAME Encoder"});
  EXPECT_TRUE(pages().empty());
  EXPECT_EQ(filesIn(appFolder()), (std::vector<std::string>{"corvane", "corvane.ini"}));
}

TEST_F(DownloadsTest, ARefusalOrNoAddressLeavesTheButtonUsable) {
  prompter.answerBox(Answer::Cancel);
  prompter.answerBox(Answer::OK);
  auto& w = lastPage();
  encoderAt("/enc.zip", "");
  w.cmdGogetenc_Click();
  EXPECT_EQ(server.requests("/enc.zip"), 0);
  EXPECT_TRUE(w.cmdGogetenc->isEnabledTo(w.frmLast));
  EXPECT_EQ(pages(), std::vector<platform::LaunchRecord>{manualPage("enclink.htm")});

  // Without an address, the manual page at once.
  writeFile(appFolder() + "corvane.ini", "");
  prompter.answerBox(Answer::OK);
  w.cmdGogetenc_Click();
  EXPECT_EQ(boxTitles(), (std::vector<std::string>{"Get LAME Encoder", "tovrtest", "tovrtest"}));
  EXPECT_EQ(pages().size(), 2u);
  EXPECT_TRUE(w.cmdGogetenc->isEnabledTo(w.frmLast));
}

// What a tester killed during a download or an unpacking left in the suite's
// folder goes at the next start, before the window shows.
TEST_F(DownloadsTest, AKilledTestersTemporariesGoAtItsStart) {
  const pid_t gone = testsupport::goneProcess();
  const std::string download = appFolder() + testsupport::goneWritersName("tmp", gone);
  const std::string unpacking =
      appFolder() + testsupport::goneWritersName("dir", gone);
  writeFile(download, "half an archive");
  writeFile(unpacking + "/Aspi32.sys", "a driver");
  ASSERT_TRUE(fs::is_directory(unpacking));
  window();
  EXPECT_FALSE(fs::exists(download));
  EXPECT_FALSE(fs::exists(unpacking));
  EXPECT_EQ(filesIn(appFolder()), (std::vector<std::string>{"corvane"}));
}

TEST_F(DownloadsTest, AOneEntryArchiveIsNoInstall) {
  const std::string archive = zipBytes(root() + "z.zip", {{"lame.exe", kLame}});
  server.route("/enc.zip", {200, archive});
  encoderAt("/enc.zip", sha256(archive));
  prompter.answerBox(Answer::OK);
  prompter.answerBox(Answer::OK);
  auto& w = lastPage();
  w.cmdGogetenc_Click();
  EXPECT_EQ(prompter.boxes().back().text,
            "Error unzipping file, go to Corvane program folder and unzip manually to get "
            "lame.exe to the same folder.");
  EXPECT_EQ(readFile(appFolder() + "enc_mp3.zip"), archive) << "the archive is kept";
  EXPECT_FALSE(fs::exists(appFolder() + "lame"));
  EXPECT_FALSE(w.LamePresent);
  EXPECT_TRUE(pages().empty());
}

// --- The ASPI drivers ---------------------------------------------------------

const std::vector<std::string> kNtNames = {"Aspi32.sys", "Wowpost.exe", "Winaspi.dll",
                                           "Wnaspi32.dll"};

std::string driverArchive(const std::string& scratch, const std::string& tag) {
  std::vector<ZipEntrySpec> entries = {{"WinNT/", "", true}};
  for (const std::string& name : kNtNames) entries.push_back({"WinNT/" + name, tag + name});
  entries.push_back({"Win9x/Apix.vxd", tag + "apix"});
  entries.push_back({"Win9x/Aspienum.vxd", tag + "aspienum"});
  return zipBytes(scratch, entries);
}

class AspiInstallTest : public DownloadsTest {
 protected:
  void installFrom(const std::string& archive, std::vector<Answer> answers) {
    server.route("/aspi.zip", {200, archive});
    aspiAt("/aspi.zip", sha256(archive));
    for (Answer a : answers) prompter.answerBox(a);
    auto& w = lastPage();
    w.cmdGoFixit->setEnabled(true);
    w.cmdGoFixit->show();
    w.cmdGoFixit_Click();
  }
};

TEST_F(AspiInstallTest, OldFilesGoAsideNewOnesInPlaceAndTheRegistryIsWritten) {
  writeFile(windowsFolder() + "system32/drivers/aspi32.sys", "old aspi32");
  writeFile(windowsFolder() + "system/winaspi.dll", "old winaspi");
  testsupport::FakeIdentity admin(0, {});
  installFrom(driverArchive(root() + "z.zip", "new "), {Answer::OK, Answer::OK});
  auto& w = tovrtest::frmTovrtest();
  EXPECT_EQ(boxTitles(), (std::vector<std::string>{"Get ASPI drivers", "ASPI driver install"}));
  EXPECT_EQ(prompter.boxes().back().text, "ASPI drivers are installed, Press OK to continue");
  EXPECT_EQ(readFile(appFolder() + "OLDASPI/Aspi32.sys"), "old aspi32");
  EXPECT_EQ(readFile(appFolder() + "OLDASPI/Winaspi.dll"), "old winaspi");
  EXPECT_EQ(readFile(windowsFolder() + "system32/drivers/Aspi32.sys"), "new Aspi32.sys");
  EXPECT_FALSE(fs::exists(windowsFolder() + "system32/drivers/aspi32.sys"));
  EXPECT_EQ(readFile(windowsFolder() + "system32/Wnaspi32.dll"), "new Wnaspi32.dll");
  EXPECT_EQ(readFile(windowsFolder() + "system/Wowpost.exe"), "new Wowpost.exe");
  EXPECT_EQ(readFile(windowsFolder() + "system/Winaspi.dll"), "new Winaspi.dll");
  EXPECT_EQ(filesIn(appFolder()),
            (std::vector<std::string>{"OLDASPI", "corvane", "corvane.ini", "tmpdirs.dat"}))
      << "the archive is gone and nothing of the 9x set came";
  for (const char* name : {"ErrorControl", "Start", "Type"})
    EXPECT_EQ(tovrtest::RegReadDword(platform::HKEY_LOCAL_MACHINE, tovrtest::kAspiKey, name), 1u);
  EXPECT_EQ(readString(tovrtest::kAspiParametersKey, "ExcludeMiniports"), "");
  EXPECT_TRUE(w.FixPending);
  EXPECT_FALSE(w.cmdGoFixit->isEnabledTo(w.frmLast));
  EXPECT_TRUE(w.Command1->isEnabled());
  EXPECT_TRUE(w.cmdGogetenc->isEnabledTo(w.frmLast)) << "no encoder yet";

  // A second install: the files moved aside take free names.
  installFrom(driverArchive(root() + "z.zip", "newer "), {Answer::OK, Answer::OK});
  EXPECT_EQ(readFile(appFolder() + "OLDASPI/Aspi32.sys"), "old aspi32");
  EXPECT_EQ(readFile(appFolder() + "OLDASPI/Aspi32 (2).sys"), "new Aspi32.sys");
  EXPECT_EQ(readFile(windowsFolder() + "system32/drivers/Aspi32.sys"), "newer Aspi32.sys");
}

TEST_F(AspiInstallTest, TheRestartIsAskedAtCloseAndTheTesterRunsOnceMore) {
  platform::regCreateKey(platform::HKEY_CURRENT_USER, corvane::kRunOnceKey);
  program("tovrtest");
  testsupport::FakeIdentity admin(0, {});
  installFrom(driverArchive(root() + "z.zip", "new "), {Answer::OK, Answer::OK, Answer::OK});
  tovrtest::frmTovrtest().Command1_Click();
  EXPECT_EQ(boxTitles().back(), "Restart Windows");
  EXPECT_EQ(runOnceValue("DIZUdivuzu"), "\"" + appFolder() + "tovrtest\"" + std::string(1, '\0'));
  EXPECT_EQ(platform::recordedSessionEnds(),
            std::vector<platform::SessionEnd>{platform::SessionEnd::Reboot});
  EXPECT_FALSE(tovrtest::frmTovrtestLoaded());
}

// The drivers go in all the same; the install, which failed in part, is not
// told as installed.
TEST_F(AspiInstallTest, ARegistryThatCannotBeWrittenIsToldAndTheInstallGoesOn) {
  testsupport::FakeIdentity user(1000, {"users"});
  fs::create_directories(platform::regHivePath(platform::RegHive::LocalMachine));
  installFrom(driverArchive(root() + "z.zip", "new "), {Answer::OK, Answer::OK, Answer::OK});
  EXPECT_EQ(boxTitles(),
            (std::vector<std::string>{"Get ASPI drivers", "tovrtest", "ASPI driver install"}));
  EXPECT_EQ(prompter.boxes()[2].text,
            "Cannot add ASPI driver registry settings, ASPI driver install failed");
  EXPECT_EQ(readFile(windowsFolder() + "system32/drivers/Aspi32.sys"), "new Aspi32.sys");
  EXPECT_FALSE(fs::exists(appFolder() + "forceASPI17.zip"));
  EXPECT_TRUE(tovrtest::frmTovrtest().FixPending);
}

TEST_F(AspiInstallTest, AnArchiveWithoutThePlatformsFolderInstallsNothing) {
  const std::string archive =
      zipBytes(root() + "z.zip", {{"Win9x/Apix.vxd", "9x"}, {"Aspi32.sys", "in the root"}});
  testsupport::FakeIdentity admin(0, {});
  installFrom(archive, {Answer::OK, Answer::OK});
  EXPECT_EQ(prompter.boxes().back().text, "Cannot open forceASPI17.zip, ASPI driver install failed");
  EXPECT_EQ(prompter.boxes().back().icon, platform::Icon::Critical);
  EXPECT_EQ(filesIn(appFolder()),
            (std::vector<std::string>{"corvane", "corvane.ini", "forceASPI17.zip"}));
  EXPECT_FALSE(fs::exists(windowsFolder() + "system32"));
  EXPECT_FALSE(tovrtest::frmTovrtest().FixPending);
}

TEST_F(AspiInstallTest, AnArchiveLackingOneDriverFileInstallsNone) {
  const std::string archive = zipBytes(
      root() + "z.zip",
      {{"WinNT/Aspi32.sys", "a"}, {"WinNT/Wowpost.exe", "w"}, {"WinNT/Wnaspi32.dll", "n"}});
  testsupport::FakeIdentity admin(0, {});
  installFrom(archive, {Answer::OK, Answer::OK});
  EXPECT_EQ(prompter.boxes().back().text, "Cannot open forceASPI17.zip, ASPI driver install failed");
  EXPECT_EQ(prompter.boxes().back().icon, platform::Icon::Critical);
  EXPECT_EQ(filesIn(appFolder()),
            (std::vector<std::string>{"corvane", "corvane.ini", "forceASPI17.zip"}));
  EXPECT_FALSE(fs::exists(windowsFolder() + "system32"));
  EXPECT_FALSE(tovrtest::frmTovrtest().FixPending);
}

// An archive refused on the way, here for a driver that is a link, leaves
// none of the driver files it unpacked before it.
TEST_F(AspiInstallTest, AnArchiveRefusedOnTheWayLeavesNoFile) {
  std::vector<ZipEntrySpec> entries;
  for (const std::string& name : kNtNames) entries.push_back({"WinNT/" + name, "new " + name});
  entries.back().symlink = true;
  entries.back().bytes = "/etc/passwd";
  testsupport::FakeIdentity admin(0, {});
  installFrom(zipBytes(root() + "z.zip", entries), {Answer::OK, Answer::OK});
  EXPECT_EQ(prompter.boxes().back().text, "Cannot open forceASPI17.zip, ASPI driver install failed");
  std::vector<std::string> left = filesIn(appFolder());
  std::erase(left, "tmpdirs.dat");
  EXPECT_EQ(left, (std::vector<std::string>{"corvane", "corvane.ini", "forceASPI17.zip"}));
  EXPECT_FALSE(fs::exists(windowsFolder() + "system32"));
  EXPECT_FALSE(tovrtest::frmTovrtest().FixPending);
}

// The driver files are put in place from a folder of the tester's own: a
// file of the user's in the suite's folder under a driver's name (one that a
// killed install of an earlier version left there too) stays as it was, and
// stands in the way of no install.
TEST_F(AspiInstallTest, AFileOfADriversNameInTheSuitesFolderStaysAsItWas) {
  testsupport::FakeIdentity admin(0, {});
  for (const std::string& name : kNtNames) {
    SCOPED_TRACE(name);
    fs::remove_all(windowsFolder() + "system32");
    fs::remove_all(windowsFolder() + "system");
    writeFile(appFolder() + name, "mine");
    installFrom(driverArchive(root() + "z.zip", "new "), {Answer::OK, Answer::OK});
    EXPECT_EQ(prompter.boxes().back().text, "ASPI drivers are installed, Press OK to continue");
    EXPECT_EQ(readFile(appFolder() + name), "mine");
    std::vector<std::string> left = filesIn(appFolder());
    std::erase(left, "tmpdirs.dat");
    EXPECT_EQ(left, (std::vector<std::string>{name, "corvane", "corvane.ini"}));
    EXPECT_EQ(readFile(windowsFolder() + "system32/drivers/Aspi32.sys"), "new Aspi32.sys");
    EXPECT_EQ(readFile(windowsFolder() + "system/Winaspi.dll"), "new Winaspi.dll");
    fs::remove(appFolder() + name);
  }
}

namespace {

// A clock that kills the process that reads it once `path` is there.
class KillingClock : public platform::Clock {
 public:
  explicit KillingClock(std::string path) : path_(std::move(path)) {}
  int64_t nowMs() const override {
    if (fs::exists(path_)) std::raise(SIGKILL);
    return now_ += 1000;
  }

 private:
  std::string path_;
  mutable int64_t now_ = 0;
};

}  // namespace

// A tester killed in the pause of its install, once the old drivers went
// aside into OLDASPI: its next start sweeps the drivers it had unpacked, and
// the next install puts every driver in place, the old ones staying in
// OLDASPI, with nothing left in the suite's folder.
TEST_F(AspiInstallTest, TheInstallAfterATesterKilledInItsPauseFinishesIt) {
  testsupport::FakeIdentity admin(0, {});
  writeFile(windowsFolder() + "system32/drivers/aspi32.sys", "old aspi32");
  const std::string archive = driverArchive(root() + "z.zip", "new ");
  server.route("/aspi.zip", {200, archive});
  aspiAt("/aspi.zip", sha256(archive));
  auto& w = lastPage();
  w.cmdGoFixit->setEnabled(true);
  w.cmdGoFixit->show();
  const pid_t tester = ::fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    prompter.answerBox(Answer::OK);
    KillingClock clock(appFolder() + "OLDASPI/Aspi32.sys");
    platform::setClock(&clock);
    w.cmdGoFixit_Click();
    ::_exit(1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed in its pause";
  ASSERT_EQ(readFile(appFolder() + "OLDASPI/Aspi32.sys"), "old aspi32");
  ASSERT_FALSE(fs::exists(windowsFolder() + "system32/drivers/Aspi32.sys"));

  // The next start, and an install.
  delete &tovrtest::frmTovrtest();
  window();
  installFrom(archive, {Answer::OK, Answer::OK});
  EXPECT_EQ(boxTitles(), (std::vector<std::string>{"Get ASPI drivers", "ASPI driver install"}));
  EXPECT_EQ(prompter.boxes().back().text, "ASPI drivers are installed, Press OK to continue");
  for (const auto& [folder, name] :
       {std::pair{"system32/drivers/", "Aspi32.sys"}, {"system/", "Wowpost.exe"},
        {"system/", "Winaspi.dll"}, {"system32/", "Wnaspi32.dll"}})
    EXPECT_EQ(readFile(windowsFolder() + folder + name), std::string("new ") + name);
  EXPECT_EQ(filesIn(appFolder() + "OLDASPI"), std::vector<std::string>{"Aspi32.sys"});
  EXPECT_EQ(readFile(appFolder() + "OLDASPI/Aspi32.sys"), "old aspi32");
  EXPECT_EQ(filesIn(appFolder()),
            (std::vector<std::string>{"OLDASPI", "corvane", "corvane.ini", "tmpdirs.dat"}));
}

// A tester killed on the way of its install, before one of its placings:
// the old driver going aside into OLDASPI, or a new one going in. Its next
// start puts back each old driver that went aside where its place is empty,
// under the name it had there, and the drivers that went in stay; the test
// then offers the install, which finishes it.
TEST_F(AspiInstallTest, AKilledInstallIsUndoneAtTheNextStart) {
  testsupport::FakeIdentity admin(0, {});
  const std::string w32 = windowsFolder() + "system32/";
  const std::string sys = windowsFolder() + "system/";
  const std::string old = appFolder() + "OLDASPI/";
  // Each driver's folder and the old file's name there, in the install's order.
  const std::vector<std::pair<std::string, std::string>> places = {
      {w32 + "drivers/", "aspi32.sys"}, {sys, "wowpost.exe"}, {sys, "winaspi.dll"},
      {w32, "wnaspi32.dll"}};
  struct Case {
    std::string killAt;  // the path placed to when the tester is killed
    size_t in;           // how many new drivers went in before it
  };
  const Case cases[] = {
      {old + "Aspi32.sys", 0},         {old + "Winaspi.dll", 0},
      {w32 + "drivers/Aspi32.sys", 0}, {sys + "Winaspi.dll", 2},
      {w32 + "Wnaspi32.dll", 3},
  };
  const std::string archive = driverArchive(root() + "z.zip", "new ");
  server.route("/aspi.zip", {200, archive});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.killAt);
    fs::remove_all(w32);
    fs::remove_all(sys);
    fs::remove_all(old);
    fs::remove_all(windowsFolder() + "registry");  // the last case's install wrote it
    for (const auto& [folder, name] : places) writeFile(folder + name, "old " + name);
    aspiAt("/aspi.zip", sha256(archive));
    if (tovrtest::frmTovrtestLoaded()) delete &tovrtest::frmTovrtest();
    auto& w = lastPage();
    w.cmdGoFixit->setEnabled(true);
    const pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
      prompter.answerBox(Answer::OK);
      platform::setBeforePlacing([&c](const std::string& target) {
        if (target == c.killAt) std::raise(SIGKILL);
      });
      w.cmdGoFixit_Click();
      ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed before it";

    // The next start.
    delete &tovrtest::frmTovrtest();
    window();
    for (size_t i = 0; i < places.size(); ++i) {
      const auto& [folder, name] = places[i];
      const std::string driver = kNtNames[i];
      SCOPED_TRACE(driver);
      if (i < c.in) {
        EXPECT_EQ(readFile(folder + driver), "new " + driver);
        EXPECT_FALSE(fs::exists(folder + name));
        EXPECT_EQ(readFile(old + driver), "old " + name);
      } else {
        EXPECT_EQ(readFile(folder + name), "old " + name) << "back under its own name";
        EXPECT_FALSE(fs::exists(folder + driver));
        EXPECT_FALSE(fs::exists(old + driver));
      }
    }
    EXPECT_FALSE(fs::exists(appFolder() + "aspi_install.note"));
    // The test offers the install, which finishes.
    const size_t before = prompter.boxes().size();
    window().cmdNext_Click();
    EXPECT_FALSE(window().cmdGoFixit->isHidden()) << "the install is offered";
    installFrom(archive, {Answer::OK, Answer::OK});
    ASSERT_GT(prompter.boxes().size(), before);
    EXPECT_EQ(prompter.boxes().back().text, "ASPI drivers are installed, Press OK to continue");
    for (size_t i = 0; i < places.size(); ++i)
      EXPECT_EQ(readFile(places[i].first + kNtNames[i]), "new " + kNtNames[i]);
  }
}

// A signal that ends the tester (a logout, kill) during the ASPI driver
// install: in its pause once the old drivers went aside, or at the box of a
// driver that cannot go in. Nobody answers, and the install goes no further:
// no registry entry is written, the old driver that went aside comes back
// where its place is empty, and no note of the install is left. The boxes
// are the real ones; the clock stands still, so that the pause ends only
// when it is stopped.
class SignalDuringTheInstall : public AspiInstallTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SignalDuringTheInstall, EndsItThere) {
  const bool atTheBox = GetParam();
  testsupport::FakeIdentity admin(0, {});
  const std::string sys = windowsFolder() + "system/";
  writeFile(sys + "winaspi.dll", "old winaspi");
  if (atTheBox) writeFile(windowsFolder() + "system32/drivers", "not a folder");
  const std::string archive = driverArchive(root() + "z.zip", "new ");
  server.route("/aspi.zip", {200, archive});
  aspiAt("/aspi.zip", sha256(archive));
  const std::string hklm = readFile(windowsFolder() + "registry/HKLM.reg");
  testertest::PauseClock pauses;
  if (atTheBox) pauses.step = 1000;
  bool ranOut = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    ranOut = true;
    pauses.step = 1000;
  });
  guard.start(30000);

  platform::setPrompter(nullptr);  // the real boxes, each in its own loop
  platform::EndingSignals endingSignals;
  platform::Ending ending(endingSignals);
  testsupport::ModalBoxes boxes;
  boxes.then([](QWidget& box) { testsupport::ModalBoxes::press(box, QMessageBox::Ok); });
  if (atTheBox)
    boxes.then([](QWidget&) { std::raise(SIGTERM); });  // nobody answers
  else
    pauses.atFirstPause = [] { QTimer::singleShot(0, [] { std::raise(SIGTERM); }); };
  auto& w = lastPage();
  w.show();
  w.cmdGoFixit->setEnabled(true);
  w.cmdGoFixit_Click();
  EXPECT_FALSE(ranOut) << "the pause was stopped, not run out";
  ASSERT_TRUE(testsupport::spinUntil([] { return !tovrtest::frmTovrtestLoaded(); }))
      << "the tester ends";
  EXPECT_EQ(boxes.seen().size(), atTheBox ? 2u : 1u) << "nothing is asked after it";
  EXPECT_EQ(readFile(windowsFolder() + "registry/HKLM.reg"), hklm) << "no registry entry";
  EXPECT_FALSE(fs::exists(appFolder() + "aspi_install.note"));
  if (atTheBox) {
    EXPECT_EQ(readFile(sys + "Winaspi.dll"), "new Winaspi.dll");
    EXPECT_EQ(readFile(appFolder() + "OLDASPI/Winaspi.dll"), "old winaspi");
  } else {
    EXPECT_EQ(filesIn(sys), std::vector<std::string>{"winaspi.dll"}) << "no new driver went in";
    EXPECT_EQ(readFile(sys + "winaspi.dll"), "old winaspi");
    EXPECT_EQ(filesIn(appFolder() + "OLDASPI"), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, SignalDuringTheInstall, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AtTheBoxOfADriverThatCannotGoIn"
                                                         : "InThePauseOnceTheOldWentAside");
                         });

TEST_F(AspiInstallTest, AFailedDownloadOpensTheManualPage) {
  testsupport::FakeIdentity admin(0, {});
  aspiAt("/missing.zip", "00");
  prompter.answerBox(Answer::OK);
  prompter.answerBox(Answer::OK);
  auto& w = lastPage();
  w.cmdGoFixit_Click();
  EXPECT_EQ(prompter.boxes().back().text,
            "ASPI driver collection canceled, the page shown next will give you a link to get "
            "ASPI drivers manually.");
  EXPECT_EQ(pages(), std::vector<platform::LaunchRecord>{manualPage("aspilink.htm")});
  EXPECT_TRUE(w.Command1->isEnabled());
}

// Whatever has a driver's name in its folder, in any case (names in the
// Windows folder are matched without regard to case), goes aside into
// OLDASPI, a link as the link (a link that leads nowhere too), and the new
// driver takes the name. A driver that cannot be put in place is named in a
// box with the reason, the install going on without it, and the install is
// not told as done; a new driver never goes in beside an old one whose name
// differs only in case. Nothing is left in the suite's folder: the next
// install, once the way is clear, puts every driver in place.
TEST_F(AspiInstallTest, EveryDriverGoesInUnderItsNameOrTheFailureIsTold) {
  testsupport::FakeIdentity admin(0, {});
  const std::string drivers = windowsFolder() + "system32/drivers";
  const std::string system = windowsFolder() + "system";
  const std::string elsewhere = root() + "elsewhere.sys";
  const std::string failed = "Cannot move ASPI driver files, ASPI driver install failed\r\n\r\n";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string folder, driver;  // the driver looked at, in its folder
    std::string failure;         // "" when every driver goes in
    std::vector<std::string> left;  // what its folder then holds
  } cases[] = {
      {"a link that leads nowhere",
       [&] {
         fs::create_directories(drivers);
         fs::create_symlink(root() + "gone.sys", drivers + "/Aspi32.sys");
       },
       drivers, "Aspi32.sys", "", {"Aspi32.sys"}},
      {"a link to a file elsewhere",
       [&] {
         fs::create_directories(drivers);
         fs::create_symlink(elsewhere, drivers + "/Aspi32.sys");
       },
       drivers, "Aspi32.sys", "", {"Aspi32.sys"}},
      {"an old driver in lower case", [&] { writeFile(system + "/winaspi.dll", "old"); }, system,
       "Winaspi.dll", "", {"Winaspi.dll", "Wowpost.exe"}},
      {"a file in the place of the drivers folder", [&] { writeFile(drivers, "not a folder"); },
       drivers, "Aspi32.sys",
       failed + "Aspi32.sys to " + drivers + "/Aspi32.sys: Not a directory", {}},
      {"an old driver that cannot go aside",
       [&] {
         writeFile(drivers + "/Aspi32.sys", "old");
         writeFile(appFolder() + "OLDASPI", "not a folder");
       },
       drivers, "Aspi32.sys",
       failed + drivers + "/Aspi32.sys to " + appFolder() + "OLDASPI/Aspi32.sys: Not a directory\r\n" +
           "Aspi32.sys to " + drivers + "/Aspi32.sys: File exists",
       {"Aspi32.sys"}},
      {"an old driver in lower case that cannot go aside",
       [&] {
         writeFile(system + "/winaspi.dll", "old");
         writeFile(appFolder() + "OLDASPI", "not a folder");
       },
       system, "Winaspi.dll",
       failed + system + "/winaspi.dll to " + appFolder() + "OLDASPI/Winaspi.dll: Not a directory\r\n" +
           "Winaspi.dll to " + system + "/winaspi.dll: File exists",
       {"Wowpost.exe", "winaspi.dll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(windowsFolder() + "system32");
    fs::remove_all(system);
    fs::remove_all(appFolder() + "OLDASPI");
    writeFile(elsewhere, "elsewhere");
    c.make();
    const size_t before = prompter.boxes().size();
    // The question, then the failure's box or the end.
    installFrom(driverArchive(root() + "z.zip", "new "), {Answer::OK, Answer::OK});
    std::vector<std::string> texts;
    for (size_t i = before + 1; i < prompter.boxes().size(); ++i)
      texts.push_back(prompter.boxes()[i].text);
    EXPECT_EQ(texts, std::vector<std::string>{c.failure.empty()
                                                  ? "ASPI drivers are installed, Press OK to continue"
                                                  : c.failure});
    EXPECT_EQ(readFile(elsewhere), "elsewhere");
    std::vector<std::string> left = filesIn(appFolder());
    std::erase(left, "tmpdirs.dat");
    std::erase(left, "OLDASPI");
    EXPECT_EQ(left, (std::vector<std::string>{"corvane", "corvane.ini"}));
    if (fs::is_directory(c.folder)) EXPECT_EQ(filesIn(c.folder), c.left);
    if (c.failure.empty()) {
      EXPECT_EQ(readFile(c.folder + "/" + c.driver), "new " + c.driver);
      EXPECT_TRUE(fs::exists(fs::symlink_status(appFolder() + "OLDASPI/" + c.driver)));
      continue;
    }
    for (const std::string& name : c.left)
      if (platform::equalsNoCase(name, c.driver)) EXPECT_EQ(readFile(c.folder + "/" + name), "old");
    // The way made clear, a second install puts every driver in place.
    fs::remove_all(c.folder);
    fs::remove_all(appFolder() + "OLDASPI");
    installFrom(driverArchive(root() + "z.zip", "newer "), {Answer::OK, Answer::OK});
    EXPECT_EQ(prompter.boxes().back().text, "ASPI drivers are installed, Press OK to continue");
    EXPECT_EQ(readFile(c.folder + "/" + c.driver), "newer " + c.driver);
    EXPECT_EQ(readFile(windowsFolder() + "system32/Wnaspi32.dll"), "newer Wnaspi32.dll");
  }
}

}  // namespace
