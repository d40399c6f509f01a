#include "setup_options/frmSetup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <array>
#include <csignal>
#include <functional>
#include <map>
#include <optional>

#include "common/desktop.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/paths.h"
#include "support/event_loop.h"
#include "support/menu_items.h"
#include "support/modal_boxes.h"
#include "support/processes.h"
#include "support/screenshot.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

using testsupport::readFile;
using testsupport::writeFile;

using testsupport::menuItemFiles;
using testsupport::menuItemsInPlace;

constexpr const char* kTestLog = "Corvane system test log.htm";

// The keys of a desktop entry file's main group as written.
std::map<std::string, std::string> entryKeys(const std::string& file) {
  std::map<std::string, std::string> keys;
  const std::string text = readFile(file);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) keys.emplace(line.substr(0, eq), line.substr(eq + 1));
    start = end + 1;
  }
  return keys;
}

// What desktop-file-validate says of a file; "" when it passes.
std::string validationFailure(const std::string& file) {
  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start("desktop-file-validate", {QString::fromStdString(file)});
  if (!validate.waitForFinished(30000)) return "desktop-file-validate did not run";
  const std::string said = validate.readAll().toStdString();
  if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0)
    return "exit " + std::to_string(validate.exitCode()) + ": " + said;
  return std::string();
}

// What GLib's gio tool says, in the C locale, with the test's environment;
// "" when it succeeds without a word.
std::string gio(const QStringList& args) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start("env", QStringList{"LC_ALL=C", "gio"} + args);
  if (!process.waitForFinished(30000)) return "gio did not end";
  const std::string said = process.readAll().toStdString();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return "exit " + std::to_string(process.exitCode()) + ": " + said;
  return said;
}

// The applications GLib finds for a file type: the default one ("" for none)
// and the registered ones.
struct Handlers {
  std::string byDefault;
  std::vector<std::string> registered;
};

Handlers handlersOf(const std::string& type) {
  Handlers found;
  bool inRegistered = false;
  std::string said = gio({"mime", QString::fromStdString(type)});
  size_t start = 0;
  while (start < said.size()) {
    size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("Default application for ")) found.byDefault = line.substr(line.rfind(' ') + 1);
    if (!line.empty() && line[0] != '\t') inRegistered = line == "Registered applications:";
    else if (inRegistered) found.registered.push_back(line.substr(1));
  }
  return found;
}

// Every file and folder below `folder`, by its path from there; folders end
// with "/".
std::vector<std::string> treeOf(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string path = it->path().lexically_relative(folder).string();
    paths.push_back(it->is_directory() && !it->is_symlink() ? path + "/" : path);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

class SetupTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    // The applications of the system are the test's own (none unless a test
    // installs one), with the system's file types.
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"}) {
      const char* value = std::getenv(name);
      savedEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    fs::create_directories(root() + "share");
    std::error_code ec;
    fs::create_directory_symlink("/usr/share/mime", root() + "share/mime", ec);
    setenv("XDG_DATA_DIRS", (root() + "share").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root() + "etc").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    // The suite lives in a folder whose name holds a blank and a "%", and the
    // main program is found there.
    setenv("CORVANE_HOME", suiteFolder().c_str(), 1);
    writeProgram(program());
  }
  // A main program that writes down each start, its arguments on one line.
  static void writeProgram(const std::string& path) {
    writeFile(path, "#!/bin/sh\necho \"started $*\" >> \"$0.ran\"\n");
    fs::permissions(path, fs::perms::owner_all);
  }
  void TearDown() override {
    if (frmSetupLoaded()) frmSetup().unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& [name, value] : savedEnv_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    TempEnv::TearDown();
  }

  // Another program of the system that opens `types`, indexed as a package
  // installs it.
  void installPlayer(const std::string& id, const std::string& types) {
    const std::string folder = root() + "share/applications/";
    writeFile(folder + id, "[Desktop Entry]\nType=Application\nName=Player\nExec=true %f\nMimeType=" +
                               types + "\n");
    indexPlayers();
  }
  // Takes a program of the system away again, as its package's removal does.
  void removePlayer(const std::string& id) {
    fs::remove(root() + "share/applications/" + id);
    indexPlayers();
  }
  void indexPlayers() {
    QProcess index;
    index.start("update-desktop-database",
                {QString::fromStdString(root() + "share/applications/")});
    ASSERT_TRUE(index.waitForFinished(30000));
  }
  // The starts of the main program so far, one line each.
  std::string starts() const { return readFile(program() + ".ran"); }

  std::string suiteFolder() const { return root() + "Cor vane 100%/"; }
  std::string program() const { return suiteFolder() + "corvane"; }
  std::string programFolder() const { return root() + "Cor vane 100%"; }
  std::string ini() const { return suiteFolder() + "corvane.ini"; }
  std::string testLog() const { return suiteFolder() + kTestLog; }
  std::string desktop() const { return home() + "/Desktop/"; }
  std::string shortcut() const { return desktop() + "Corvane.desktop"; }
  std::string data() const { return root() + "home/.local/share/"; }
  std::string applications() const { return data() + "applications/"; }
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;

  static std::vector<std::string> filesOf(const std::string& folder) {
    return fs::is_directory(folder) ? testsupport::filesIn(folder) : std::vector<std::string>{};
  }
  // True when none of the folders that hold the menu items is left.
  bool noItemFolders() const {
    for (const char* folder : {"kio", "nemo", "nautilus", "applications"})
      if (fs::exists(data() + folder)) return false;
    return true;
  }

  // Loads the window on the command line `args`, ticks the boxes as `ticks`
  // says (desktop, Rip, Encode, lookups) and presses Next.
  void next(const std::vector<std::string>& args, std::array<bool, 4> ticks) {
    SetCommandLine(args);
    class frmSetup& w = frmSetup();
    ASSERT_TRUE(frmSetupLoaded());
    w.chkDeskIco->setChecked(ticks[0]);
    w.chkRipMenu->setChecked(ticks[1]);
    w.chkEncMenu->setChecked(ticks[2]);
    w.chkUseFreedb->setChecked(ticks[3]);
    w.cmdOK->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmSetupLoaded()) << "Next closes the window";
  }

  // The launcher and the three entries as "add" with every box ticked leaves
  // them, the test log, and a settings file that records all of them.
  void installed() {
    ASSERT_TRUE(CreateShortcut(shortcut(), programFolder(), program(), platform::Icon::Critical));
    ASSERT_TRUE(AddSuiteVerb("Rip", platform::Icon::Critical));
    ASSERT_TRUE(AddSuiteVerb("Encode", platform::Icon::Critical));
    writeFile(testLog(), "<html></html>\r\n");
    writeFile(ini(), "[options]\r\ndesk_icon=1\r\n[file_types]\r\ncda=1\r\nwav=1\r\n");
  }
};

TEST_F(SetupTest, TheWindowShowsTheOptionsAllTicked) {
  SetCommandLine({"add"});
  class frmSetup& w = frmSetup();
  EXPECT_EQ(w.windowTitle(), "Corvane install options");
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMinMaxButtonsHint);
  struct Box {
    QCheckBox* box;
    QGroupBox* frame;
    std::string caption, frameCaption, tip;
  } boxes[] = {
      {w.chkDeskIco, w.fraShortcuts, "Add Desktop shortcut icon", "Program Shortcuts",
       "This will also allow you to drag .cda or .wav file to the desktop icon to rip or encode"},
      {w.chkRipMenu, w.fraMenus, "Add menu item for .cda files and CD drives to Rip",
       "Windows file Right click menu options",
       "This adds the \"Rip\" item to all right click menus"},
      {w.chkEncMenu, w.fraMenus, "Add menu item for .wav files to Encode",
       "Windows file Right click menu options",
       "This adds the \"Encode\" item to all right click menus"},
      {w.chkUseFreedb, w.fraFreedb, "Auto connect to gnudb.gnudb.org to lookup CD information",
       "freedb lookup",
       "If you de-select this option you can still do manual freedb lookups from Corvane"},
  };
  for (const Box& b : boxes) {
    EXPECT_EQ(b.box->text().toStdString(), b.caption);
    EXPECT_EQ(b.box->toolTip().toStdString(), b.tip);
    EXPECT_EQ(b.frame->title().toStdString(), b.frameCaption);
    EXPECT_TRUE(b.box->isChecked()) << b.caption;
    EXPECT_TRUE(testsupport::shotShowsText(w, *b.box)) << b.caption;
  }
  EXPECT_EQ(w.cmdOK->text(), "Next");
  EXPECT_TRUE(testsupport::shotShowsText(w, *w.cmdOK));
  EXPECT_EQ(w.Label1->text(), "Removing User settings............................");
}

TEST_F(SetupTest, TheCommandLineIsSearchedWithCaseForAddThenRem) {
  enum Mode { Add, Remove, Refuse };
  struct Case {
    std::vector<std::string> args;
    Mode mode;
  } cases[] = {
      {{"/add"}, Add}, {{"ADD"}, Refuse},  {{"rem", "add"}, Add}, {{"x", "rem"}, Remove},
      {{}, Refuse},    {{"REM"}, Refuse},  {{"/rem"}, Remove},
  };
  for (const Case& c : cases) {
    const std::string name = c.args.empty() ? "(none)" : c.args.front();
    installed();
    const std::string settings = readFile(ini());
    {
      testsupport::ScriptedPrompter prompter;
      if (c.mode == Refuse) prompter.answerBox(platform::Answer::OK);
      SetCommandLine(c.args);
      class frmSetup& w = frmSetup();
      if (c.mode == Add) {
        ASSERT_TRUE(frmSetupLoaded()) << name;
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.Frame1->isVisible());
        EXPECT_FALSE(w.Frame2->isVisible());
        EXPECT_TRUE(w.cmdOK->isVisible() && w.cmdOK->isEnabled());
        w.unload();
      } else {
        EXPECT_FALSE(frmSetupLoaded()) << name << ": the program ends";
      }
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (c.mode == Refuse) {
        ASSERT_EQ(prompter.boxes().size(), 1u) << name;
        EXPECT_EQ(prompter.boxes()[0].text,
                  "This program is part of Corvane and cannot be run seperately");
        EXPECT_EQ(prompter.boxes()[0].title, "Corvane");
        EXPECT_EQ(prompter.boxes()[0].icon, platform::Icon::Critical);
      }
    }
    EXPECT_EQ(fs::exists(testLog()), c.mode != Remove) << name;
    EXPECT_EQ(fs::exists(shortcut()), c.mode != Remove) << name;
    EXPECT_EQ(menuItemsInPlace().empty(), c.mode == Remove) << name;
    EXPECT_EQ(readFile(ini()), settings) << name;
  }
}

// Next over every pattern of the four boxes: bit 0 the desktop launcher, 1 Rip,
// 2 Encode, 3 the automatic lookups.
class NextTest : public SetupTest, public ::testing::WithParamInterface<int> {};

TEST_P(NextTest, WritesWhatIsTickedAndRecordsIt) {
  const int ticks = GetParam();
  const bool desk = ticks & 1, rip = ticks & 2, encode = ticks & 4, lookup = ticks & 8;
  next({"add"}, {desk, rip, encode, lookup});

  std::vector<std::string> onDesktop;
  if (desk) onDesktop = {"Corvane.desktop"};
  EXPECT_EQ(filesOf(desktop()), onDesktop);
  EXPECT_EQ(menuItemsInPlace(), menuItemFiles(rip, encode));

  if (desk) {
    const std::map<std::string, std::string> keys = entryKeys(shortcut());
    EXPECT_EQ(ParseDesktopExec(keys.at("Exec")), std::vector<std::string>{program()});
    EXPECT_EQ(keys.at("Path"), programFolder());
    EXPECT_EQ(keys.at("Name"), "Corvane");
    EXPECT_EQ(keys.at("X-Corvane-Launcher"), "true");
    EXPECT_NE(fs::status(shortcut()).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(validationFailure(shortcut()), "");
  }

  const auto flag = [](bool on) { return on ? "1" : "0"; };
  EXPECT_EQ(readFile(ini()), std::string("[options]\r\ndesk_icon=") + flag(desk) +
                                 "\r\nauto_freedb=" + flag(lookup) + "\r\n[file_types]\r\ncda=" +
                                 flag(rip) + "\r\nwav=" + flag(encode) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(EveryPatternOfTheBoxes, NextTest, ::testing::Range(0, 16));

TEST_F(SetupTest, ALauncherWithoutADesktopFolderIsABoxAndTheRestGoesOn) {
  fs::remove_all(desktop());
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(platform::Answer::OK);
  next({"add"}, {true, true, true, true});
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "Create Shortcut Error");
  EXPECT_EQ(prompter.boxes()[0].icon, platform::Icon::Critical);
  EXPECT_FALSE(fs::exists(desktop())) << "the desktop folder is not made";
  EXPECT_EQ(menuItemsInPlace(), menuItemFiles(true, true));
  EXPECT_EQ(readFile(ini()), "[file_types]\r\ncda=1\r\nwav=1\r\n[options]\r\nauto_freedb=1\r\n");
  EXPECT_TRUE(filesOf(root()) == (std::vector<std::string>{"Cor vane 100%", "app", "home",
                                                            "runtime", "share", "windows"}))
      << "no launcher anywhere else";
}

// A minimize and restore of the window (tovrset keeps no single instance
// for a second start to raise) while a wait of its own is under way (the
// box of a launcher that cannot be made, as Next goes on; the pass of
// pumpMessages as the window loads), then Alt+F4: the window closes once
// the wait has returned, never inside it, and Next's work is done whole.
TEST_F(SetupTest, ARestoreInsideAWaitLeavesTheCloseForAfterIt) {
  for (const bool box : {true, false}) {
    SCOPED_TRACE(box ? "a box" : "pumpMessages");
    fs::remove_all(desktop());
    fs::remove(ini());
    bool thereAfterTheClose = false;
    QPointer<class frmSetup> w;
    auto restoreAndClose = [&] {
      testsupport::minimizeAndRestore(*w);
      testsupport::windowManagerClose(*w);
      testsupport::spinFor(20);  // whatever the close set going has happened
      thereAfterTheClose = frmSetupLoaded() && w && w->isVisible();
    };
    SetCommandLine({"add"});
    testsupport::ModalBoxes boxes;
    if (box) {
      w = &frmSetup();
      boxes.then([&](QWidget& shown) {
        restoreAndClose();
        testsupport::ModalBoxes::press(shown, QMessageBox::Ok);
      });
      w->cmdOK->click();
      EXPECT_EQ(readFile(ini()), "[file_types]\r\ncda=1\r\nwav=1\r\n[options]\r\nauto_freedb=1\r\n")
          << "Next's work is done whole";
    } else {
      QTimer::singleShot(0, [&] {
        w = frmSetupLoaded() ? &frmSetup() : nullptr;
        if (w) restoreAndClose();
      });
      w = &frmSetup();
    }
    EXPECT_TRUE(thereAfterTheClose) << "nothing closes inside the wait";
    EXPECT_TRUE(testsupport::spinUntil([&] { return !w; })) << "the close takes effect after it";
  }
}

// A signal that ends tovrset (a logout, kill) while the first error box of
// Next is open: nobody answers it, and Next goes no further: no menu item is
// added after it, and the settings file records nothing that was not done.
// The box is the real one, the signal raised inside its own loop.
TEST_F(SetupTest, ASignalAtAnErrorBoxOfNextEndsItThere) {
  struct Case {
    const char* box;                   // the first box's title
    std::array<bool, 4> ticks;         // desktop, Rip, Encode, lookups
    std::string ini;                   // the settings file after it
  };
  const Case cases[] = {
      {"Create Shortcut Error", {true, true, true, true}, "[options]\r\nlast=kept\r\n"},
      {"Create Menu Item Error", {false, true, true, true},
       "[options]\r\nlast=kept\r\ndesk_icon=0\r\n"},
  };
  // A program folder whose name is not UTF-8, which no menu item can hold.
  const std::string folder = root() + "Caf\xE9/";
  fs::create_directories(folder);
  writeProgram(folder + "corvane");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    fs::remove_all(desktop());  // no launcher can be made
    if (c.box == std::string("Create Menu Item Error")) setenv("CORVANE_HOME", folder.c_str(), 1);
    const std::string settings = AddBackslash(platform::AppFolder()) + "corvane.ini";
    writeFile(settings, "[options]\r\nlast=kept\r\n");
    platform::EndingSignals endingSignals;
    platform::Ending ending(endingSignals);
    testsupport::ModalBoxes boxes;
    std::string title;
    boxes.then([&](QWidget& box) {
      title = box.windowTitle().toStdString();
      std::raise(SIGTERM);  // nobody answers
    });
    SetCommandLine({"add"});
    class frmSetup& w = frmSetup();
    w.chkDeskIco->setChecked(c.ticks[0]);
    w.chkRipMenu->setChecked(c.ticks[1]);
    w.chkEncMenu->setChecked(c.ticks[2]);
    w.chkUseFreedb->setChecked(c.ticks[3]);
    w.cmdOK->click();
    EXPECT_TRUE(testsupport::spinUntil([] { return !frmSetupLoaded(); })) << "tovrset ends";
    EXPECT_EQ(title, c.box);
    EXPECT_EQ(boxes.seen().size(), 1u) << "nothing is asked after it";
    EXPECT_TRUE(noItemFolders()) << "no menu item is added after the box";
    EXPECT_EQ(readFile(settings), c.ini);
  }
}

TEST_F(SetupTest, AnItemThatCannotBeWrittenIsNamedAndItsOptionNotRecorded) {
  const std::string kio = data() + "kio/servicemenus/";
  const std::string nemo = data() + "nemo/actions/";
  const std::string theirs = "[Nemo Action]\nName=Other\n";
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::vector<std::string> boxTexts;
    std::string settings;
    std::vector<std::string> left;  // the files of the items' names there afterwards
  } cases[] = {
      {"a file in place of Dolphin's folder",
       [&] { writeFile(data() + "kio", "x"); },
       {"Error creating the \"Rip\" menu item,\r\n\r\nCould not write\r\n" + kio +
            "corvane-rip-cdafile.desktop\r\n" + kio + "corvane-rip-audiocd.desktop",
        "Error creating the \"Encode\" menu item,\r\n\r\nCould not write\r\n" + kio +
            "corvane-encode-soundrec.desktop"},
       "[options]\r\ndesk_icon=1\r\nauto_freedb=1\r\n",
       {}},
      {"another program's file of an item's name",
       [&] { writeFile(nemo + "corvane-rip-audiocd.nemo_action", theirs); },
       {"Error creating the \"Rip\" menu item,\r\n\r\nCould not write\r\n" + nemo +
        "corvane-rip-audiocd.nemo_action"},
       "[options]\r\ndesk_icon=1\r\nauto_freedb=1\r\n[file_types]\r\nwav=1\r\n",
       {"kio/servicemenus/corvane-encode-soundrec.desktop", "nautilus/scripts/Corvane/Encode",
        "nemo/actions/corvane-encode-soundrec.nemo_action", "nemo/actions/corvane-rip-audiocd.nemo_action"}},
      {"a script of the user's named as the verb",
       [&] { writeFile(NautilusScriptFile("Encode"), "#!/bin/sh\n"); },
       {"Error creating the \"Encode\" menu item,\r\n\r\nCould not write\r\n" +
        NautilusScriptFile("Encode")},
       "[options]\r\ndesk_icon=1\r\nauto_freedb=1\r\n[file_types]\r\ncda=1\r\n",
       {"kio/servicemenus/corvane-rip-audiocd.desktop", "kio/servicemenus/corvane-rip-cdafile.desktop",
        "nautilus/scripts/Corvane/Encode", "nautilus/scripts/Corvane/Rip",
        "nemo/actions/corvane-rip-audiocd.nemo_action",
        "nemo/actions/corvane-rip-cdafile.nemo_action"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    fs::remove(ini());
    c.arrange();
    testsupport::ScriptedPrompter prompter;
    for (size_t i = 0; i < c.boxTexts.size(); ++i) prompter.answerBox(platform::Answer::OK);
    next({"add"}, {true, true, true, true});
    ASSERT_EQ(prompter.boxes().size(), c.boxTexts.size());
    for (size_t i = 0; i < c.boxTexts.size(); ++i) {
      EXPECT_EQ(prompter.boxes()[i].text, c.boxTexts[i]);
      EXPECT_EQ(prompter.boxes()[i].title, "Create Menu Item Error");
      EXPECT_EQ(prompter.boxes()[i].icon, platform::Icon::Critical);
    }
    EXPECT_EQ(readFile(ini()), c.settings);
    EXPECT_TRUE(IsLauncherOf(shortcut(), program()));
    // Nothing of an option not recorded stays: "rem" would not take it away.
    EXPECT_EQ(menuItemsInPlace(), c.left);
  }
  writeFile(nemo + "corvane-rip-cdafile.nemo_action", theirs);
  writeFile(ini(), "[options]\r\ndesk_icon=1\r\n[file_types]\r\ncda=1\r\nwav=1\r\n");
  EXPECT_EQ(RunSetup({"rem"}), 0);
  EXPECT_EQ(menuItemsInPlace(), (std::vector<std::string>{"nautilus/scripts/Corvane/Encode",
                                                          "nemo/actions/corvane-rip-cdafile.nemo_action"}));
  EXPECT_EQ(readFile(nemo + "corvane-rip-cdafile.nemo_action"), theirs);
}

// A launcher of another program on the desktop stays, told in the box; the
// suite's own, known by its mark, is replaced, whatever folder it started.
TEST_F(SetupTest, ALauncherOfAnotherProgramOnTheDesktopStays) {
  const std::string theirs = "[Desktop Entry]\nType=Application\nName=Corvane\nExec=corvid\n";
  const std::string ours =
      "[Desktop Entry]\nType=Application\nName=Corvane\nExec=\"/old/corvane\"\n"
      "X-Corvane-Launcher=true\n";
  for (const std::string& before : {theirs, ours}) {
    const bool replaced = before == ours;
    fs::remove(ini());
    writeFile(shortcut(), before);
    testsupport::ScriptedPrompter prompter;
    if (!replaced) prompter.answerBox(platform::Answer::OK);
    next({"add"}, {true, false, false, false});
    ASSERT_EQ(prompter.boxes().size(), replaced ? 0u : 1u);
    if (replaced) {
      EXPECT_TRUE(IsLauncherOf(shortcut(), program()));
      EXPECT_EQ(readFile(ini()),
                "[options]\r\ndesk_icon=1\r\nauto_freedb=0\r\n[file_types]\r\ncda=0\r\nwav=0\r\n");
    } else {
      EXPECT_EQ(prompter.boxes()[0].title, "Create Shortcut Error");
      EXPECT_EQ(readFile(shortcut()), theirs);
      EXPECT_EQ(readFile(ini()), "[file_types]\r\ncda=0\r\nwav=0\r\n[options]\r\nauto_freedb=0\r\n");
    }
  }
}

TEST_F(SetupTest, RemovalTakesExactlyWhatTheSettingsRecordAsTheSuites) {
  const std::string flags[] = {"1", "01", "0", "", "2"};
  const std::string userLauncher =
      "[Desktop Entry]\nType=Application\nName=Corvane\nExec=/usr/bin/corvid %f\n";
  const std::string otherRip = "[Nemo Action]\nName=Rip\nExec=ripper %F\nMimetypes=application/x-cda;\n";
  const std::string otherAction = data() + "nemo/actions/ripper-rip.nemo_action";
  for (const std::string& desk : flags) {
    for (const std::string& cda : flags) {
      for (const std::string& wav : flags) {
        for (bool suiteLauncher : {true, false}) {
          const std::string name = "desk_icon=" + desk + " cda=" + cda + " wav=" + wav +
                                   (suiteLauncher ? " (suite's launcher)" : " (user's own)");
          fs::remove_all(desktop());
          fs::remove_all(data());
          fs::create_directories(desktop());
          writeFile(otherAction, otherRip);
          installed();
          if (!suiteLauncher) writeFile(shortcut(), userLauncher);
          const std::string settings = "[options]\r\ndesk_icon=" + desk +
                                       "\r\nauto_freedb=1\r\n[file_types]\r\ncda=" + cda +
                                       "\r\nwav=" + wav + "\r\n";
          writeFile(ini(), settings);

          testsupport::ScriptedPrompter prompter;  // removal shows nothing
          EXPECT_EQ(RunSetup({"rem"}), 0);
          EXPECT_FALSE(frmSetupLoaded());

          const bool deskOn = flagOn(desk), ripOn = flagOn(cda), encodeOn = flagOn(wav);
          EXPECT_EQ(fs::exists(shortcut()), !(deskOn && suiteLauncher)) << name;
          if (!suiteLauncher) {
            EXPECT_EQ(readFile(shortcut()), userLauncher) << name;
          }
          EXPECT_EQ(menuItemsInPlace(), menuItemFiles(!ripOn, !encodeOn)) << name;
          EXPECT_EQ(readFile(otherAction), otherRip) << name;
          EXPECT_FALSE(fs::exists(testLog())) << name;
          EXPECT_EQ(readFile(ini()), settings) << name;
        }
      }
    }
  }
}

TEST_F(SetupTest, AddTwiceThenRemoveLeavesNothingOfTheSuite) {
  for (int i = 0; i < 2; ++i) {
    // Next is pressed once the program waits for it.
    QTimer::singleShot(0, qApp, [] {
      if (frmSetupLoaded()) frmSetup().cmdOK->click();
    });
    EXPECT_EQ(RunSetup({"add"}), 0);
    EXPECT_FALSE(frmSetupLoaded());
  }
  EXPECT_EQ(filesOf(desktop()), std::vector<std::string>{"Corvane.desktop"});
  EXPECT_EQ(menuItemsInPlace(), menuItemFiles(true, true));
  writeFile(testLog(), "<html></html>\r\n");
  const std::string settings = readFile(ini());
  EXPECT_EQ(settings,
            "[options]\r\ndesk_icon=1\r\nauto_freedb=1\r\n[file_types]\r\ncda=1\r\nwav=1\r\n");

  EXPECT_EQ(RunSetup({"rem"}), 0);
  EXPECT_EQ(filesOf(desktop()), std::vector<std::string>{});
  EXPECT_TRUE(noItemFolders()) << "the folders that add made";
  EXPECT_FALSE(fs::exists(testLog()));
  EXPECT_EQ(readFile(ini()), settings);
}

// The launcher of a program folder whose name holds a "%" loads in GLib and
// starts the program; the menu items are no applications of the desktop, so
// none is offered as one for their file types.
TEST_F(SetupTest, TheLauncherStartsTheProgramOnAGlibDesktop) {
  next({"add"}, {true, true, true, false});
  EXPECT_EQ(gio({"launch", QString::fromStdString(shortcut())}), "");
  EXPECT_TRUE(testsupport::spinUntil([&] { return starts() == "started \n"; }, 30000)) << starts();
  for (const char* type : {"audio/x-wav", "x-content/audio-cdda", "application/x-cda"})
    EXPECT_EQ(handlersOf(type).registered, std::vector<std::string>{}) << type;
}

// Adding the entries never changes what opens a file on a double-click: the
// player of the system that opened it where the user chose nothing, or the
// user's choice, and removal takes back all the suite wrote.
TEST_F(SetupTest, WhatOpensAFileStaysWhatItWas) {
  struct Case {
    const char* what;
    std::string userChoice;  // the user's mimeapps.list; "" for none
    std::string wavDefault;
  } cases[] = {
      {"a player installed", "", "player.desktop"},
      {"the user's choice", "[Default Applications]\naudio/x-wav=mine.desktop;\n", "mine.desktop"},
  };
  installPlayer("player.desktop", "audio/x-wav;x-content/audio-cdda;");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string choices = root() + "home/.config/mimeapps.list";
    if (!c.userChoice.empty()) {
      installPlayer("mine.desktop", "audio/x-wav;");
      writeFile(choices, c.userChoice);
    }
    ASSERT_EQ(handlersOf("audio/x-wav").byDefault, c.wavDefault);
    ASSERT_EQ(handlersOf("x-content/audio-cdda").byDefault, "player.desktop");

    next({"add"}, {false, true, true, false});
    EXPECT_EQ(handlersOf("audio/x-wav").byDefault, c.wavDefault);
    EXPECT_EQ(handlersOf("x-content/audio-cdda").byDefault, "player.desktop");
    EXPECT_EQ(menuItemsInPlace(), menuItemFiles(true, true));

    EXPECT_EQ(RunSetup({"rem"}), 0);
    EXPECT_TRUE(noItemFolders());
    EXPECT_EQ(readFile(choices), c.userChoice);
    EXPECT_EQ(handlersOf("audio/x-wav").byDefault, c.wavDefault);
  }
}

// A path a desktop entry cannot hold (its name is not UTF-8) is named in the
// option's box, and the option is not recorded; a home folder of such a name
// takes the launcher all the same.
TEST_F(SetupTest, APathThatIsNotUtf8IsToldAndNotWritten) {
  const std::string folder = root() + "Caf\xE9/";
  fs::create_directories(folder);
  writeProgram(folder + "corvane");
  setenv("CORVANE_HOME", folder.c_str(), 1);
  const std::string program = folder + "corvane";
  const std::string cannot = "cannot hold this path, whose name is not UTF-8:\r\n" + program;
  testsupport::ScriptedPrompter prompter;
  for (int i = 0; i < 3; ++i) prompter.answerBox(platform::Answer::OK);
  next({"add"}, {true, true, true, true});
  ASSERT_EQ(prompter.boxes().size(), 3u);
  EXPECT_EQ(prompter.boxes()[0].title, "Create Shortcut Error");
  EXPECT_EQ(prompter.boxes()[0].text,
            "Error creating Icon,\r\n\r\nYou will have to create a shortcut manually on "
            "Desktop\r\n\r\nA launcher " + cannot);
  EXPECT_EQ(prompter.boxes()[1].title, "Create Menu Item Error");
  EXPECT_EQ(prompter.boxes()[1].text, "Error creating the \"Rip\" menu item,\r\n\r\nA menu item " + cannot);
  EXPECT_EQ(prompter.boxes()[2].text,
            "Error creating the \"Encode\" menu item,\r\n\r\nA menu item " + cannot);
  EXPECT_EQ(filesOf(desktop()), std::vector<std::string>{});
  EXPECT_TRUE(noItemFolders());
  EXPECT_EQ(readFile(folder + "corvane.ini"), "[options]\r\nauto_freedb=1\r\n");

  // The home folder's name is not UTF-8; the program's is.
  const std::string home = root() + "h\xF4me";
  fs::create_directories(home + "/Desktop");
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DESKTOP_DIR");
  setenv("CORVANE_HOME", suiteFolder().c_str(), 1);
  next({"add"}, {true, false, false, false});
  EXPECT_TRUE(IsLauncherOf(home + "/Desktop/Corvane.desktop", SetupTest::program()));
  // gio takes the launcher's file by a name it can read.
  fs::create_symlink(home + "/Desktop/Corvane.desktop", root() + "launcher.desktop");
  EXPECT_EQ(gio({"launch", QString::fromStdString(root() + "launcher.desktop")}), "");
  EXPECT_TRUE(testsupport::spinUntil([&] { return starts() == "started \n"; }, 30000)) << starts();
  EXPECT_EQ(RunSetup({"rem"}), 0);
  EXPECT_EQ(filesOf(home + "/Desktop"), std::vector<std::string>{});
}

TEST_F(SetupTest, TheProgramEndsByItselfAfterRemoving) {
  installed();
  QProcess process;
  process.start(CORVANE_TOVRSET, {"rem"});
  const bool ended = process.waitForFinished(60000);
  if (!ended) {
    process.kill();
    process.waitForFinished();
  }
  ASSERT_TRUE(ended) << "tovrset rem is still running";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_FALSE(fs::exists(shortcut()));
  EXPECT_EQ(menuItemsInPlace(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(testLog()));
}


// The menu items never take the double-click, now or later: a player of the
// system replaced by another after "add", or a default of the user's that
// names a player no longer installed, leaves the file to the player that the
// desktop finds without the suite.
TEST_F(SetupTest, TheDoubleClickStaysWithThePlayersOfTheSystem) {
  const std::string types = "audio/x-wav;x-content/audio-cdda;application/x-cda;";
  struct Case {
    const char* what;
    std::string userChoices;  // the user's applications folder's mimeapps.list
    bool replaced;            // the player is replaced by another after "add"
    std::string opener;       // what opens WAV files and audio CDs in the end
  } cases[] = {
      {"a player replaced by another", "", true, "other.desktop"},
      {"the user's default names a player that is gone",
       "[Default Applications]\naudio/x-wav=gone.desktop;\nx-content/audio-cdda=gone.desktop;\n",
       false, "player.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root() + "home/.local/share");
    fs::remove_all(root() + "share/applications");
    fs::remove(ini());
    installPlayer("player.desktop", types);
    if (!c.userChoices.empty()) writeFile(applications() + "mimeapps.list", c.userChoices);
    next({"add"}, {true, true, true, false});
    ASSERT_EQ(readFile(ini()),
              "[options]\r\ndesk_icon=1\r\nauto_freedb=0\r\n[file_types]\r\ncda=1\r\nwav=1\r\n");
    if (c.replaced) {
      removePlayer("player.desktop");
      installPlayer("other.desktop", types);
    }
    for (const char* type : {"audio/x-wav", "x-content/audio-cdda"})
      EXPECT_EQ(handlersOf(type).byDefault, c.opener) << type;
    if (!c.userChoices.empty()) {
      EXPECT_EQ(readFile(applications() + "mimeapps.list"), c.userChoices);
    }
  }
}

// The launcher is the suite's by its mark, wherever the program it starts
// is: "add" from another folder moves it there, and "rem" takes it away,
// also once the program it started is gone.
TEST_F(SetupTest, TheSuitesLauncherIsFoundAgainWhereverItsProgramIs) {
  const std::string norm = root() + "prog/norm/", norm2 = root() + "prog/norm2/";
  for (const std::string& folder : {norm, norm2}) writeProgram(folder + "corvane");
  struct Case {
    const char* what;
    std::vector<std::string> adds;  // the program folders "add" runs from, in turn
    bool programGone;               // the last one's program is deleted before "rem"
  } cases[] = {
      {"add from one folder, then from another", {norm, norm2}, false},
      {"add, then the program deleted", {norm}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root() + "home");
    fs::create_directories(desktop());
    const std::vector<std::string> homeBefore = treeOf(home());
    for (const std::string& folder : c.adds) {
      setenv("CORVANE_HOME", folder.c_str(), 1);
      fs::remove(folder + "corvane.ini");
      testsupport::ScriptedPrompter prompter;  // no box
      next({"add"}, {true, true, true, false});
      EXPECT_TRUE(prompter.boxes().empty());
      EXPECT_EQ(readFile(folder + "corvane.ini"),
                "[options]\r\ndesk_icon=1\r\nauto_freedb=0\r\n[file_types]\r\ncda=1\r\nwav=1\r\n");
    }
    const std::string last = c.adds.back() + "corvane";
    EXPECT_EQ(filesOf(desktop()), std::vector<std::string>{"Corvane.desktop"});
    CShellLink link;
    ASSERT_TRUE(link.Load(shortcut()));
    EXPECT_EQ(link.Path(), last);
    if (c.programGone) fs::remove(last);
    EXPECT_EQ(RunSetup({"rem"}), 0);
    EXPECT_EQ(treeOf(home()), homeBefore) << "nothing of the suite's is left";
  }
  writeProgram(norm + "corvane");
}

// A program folder whose name holds a line break cannot be named in a
// launcher or a menu item: each option's box says so and nothing is recorded
// or left behind.
TEST_F(SetupTest, AProgramFolderHoldingALineBreakIsToldAndNotRecorded) {
  const std::string folder = root() + "prog/new\nline/";
  writeProgram(folder + "corvane");
  setenv("CORVANE_HOME", folder.c_str(), 1);
  const std::string program = folder + "corvane";
  const std::string cannot = "cannot hold this path, whose name holds a line break:\r\n" + program;
  const std::vector<std::string> homeBefore = treeOf(home());
  testsupport::ScriptedPrompter prompter;
  for (int i = 0; i < 3; ++i) prompter.answerBox(platform::Answer::OK);
  next({"add"}, {true, true, true, true});
  ASSERT_EQ(prompter.boxes().size(), 3u);
  EXPECT_EQ(prompter.boxes()[0].text,
            "Error creating Icon,\r\n\r\nYou will have to create a shortcut manually on "
            "Desktop\r\n\r\nA launcher " + cannot);
  EXPECT_EQ(prompter.boxes()[1].text,
            "Error creating the \"Rip\" menu item,\r\n\r\nA menu item " + cannot);
  EXPECT_EQ(prompter.boxes()[2].text,
            "Error creating the \"Encode\" menu item,\r\n\r\nA menu item " + cannot);
  EXPECT_EQ(readFile(folder + "corvane.ini"), "[options]\r\nauto_freedb=1\r\n");
  EXPECT_EQ(treeOf(home()), homeBefore);
}

// On a home that had no ~/.local/share, "add" then "rem" leaves the home as
// it was; where the user's applications folder holds files of its own, they
// stay, and no index that lists nothing is left beside them.
TEST_F(SetupTest, RemovalLeavesTheHomeAsItWas) {
  for (const bool othersThere : {false, true}) {
    SCOPED_TRACE(othersThere ? "the user's applications folder has files" : "a fresh home");
    fs::remove_all(root() + "home");
    fs::create_directories(desktop());
    fs::remove(ini());
    const std::string mine = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
    if (othersThere) {
      writeFile(applications() + "mine.desktop", mine);
      writeFile(applications() + "mimeapps.list", "[Added Associations]\ntext/plain=mine.desktop;\n");
    }
    const std::vector<std::string> homeBefore = treeOf(home());
    next({"add"}, {true, true, true, false});
    EXPECT_EQ(RunSetup({"rem"}), 0);
    EXPECT_EQ(treeOf(home()), homeBefore);
    if (othersThere) {
      EXPECT_EQ(readFile(applications() + "mine.desktop"), mine);
    }
  }
}

// "add" and "rem" leave what the user had: folders of the user's own, empty
// or not, and scripts of the user's named as the verbs (the suite's are in a
// folder of its own, a submenu); the scripts an older version put among the
// user's go, and the user's own folders they leave empty stay.
TEST_F(SetupTest, TheUsersOwnFoldersAndScriptsStay) {
  const std::string scripts = data() + "nautilus/scripts/";
  const std::string theirs = "#!/bin/sh\necho mine\n";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> gone;  // what was there before and goes
  } cases[] = {
      {"the user's own empty folders",
       [&] {
         for (const char* folder : {"kio/servicemenus", "nemo/actions", "nautilus/scripts"})
           fs::create_directories(data() + folder);
       },
       {}},
      {"scripts of the user's named Rip and Encode",
       [&] {
         writeFile(scripts + "Rip", theirs);
         writeFile(scripts + "Encode", theirs);
         fs::permissions(scripts + "Rip", fs::perms::owner_all);
       },
       {}},
      {"an older version's scripts among the user's",
       [&] {
         fs::create_directories(scripts);
         fs::create_symlink(program(), scripts + "Rip");
         fs::create_symlink(program(), scripts + "Encode");
       },
       {".local/share/nautilus/scripts/Encode", ".local/share/nautilus/scripts/Rip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root() + "home");
    fs::create_directories(desktop());
    fs::remove(ini());
    c.arrange();
    std::vector<std::string> homeAfter = treeOf(home());
    for (const std::string& path : c.gone) std::erase(homeAfter, path);
    testsupport::ScriptedPrompter prompter;  // no box
    next({"add"}, {true, true, true, false});
    EXPECT_TRUE(prompter.boxes().empty());
    EXPECT_EQ(readFile(ini()),
              "[options]\r\ndesk_icon=1\r\nauto_freedb=0\r\n[file_types]\r\ncda=1\r\nwav=1\r\n");
    for (const std::string& file : menuItemFiles(true, true))
      EXPECT_TRUE(fs::exists(data() + file)) << file;
    for (const std::string& path : c.gone) EXPECT_FALSE(fs::is_symlink(home() + "/" + path)) << path;
    EXPECT_EQ(RunSetup({"rem"}), 0);
    EXPECT_EQ(treeOf(home()), homeAfter);
    if (fs::is_regular_file(scripts + "Rip")) {
      EXPECT_EQ(readFile(scripts + "Rip"), theirs);
    }
  }
}

// A signal that ends the program (a logout, a shutdown, Ctrl+C) at its
// very start, as soon as the program has taken it, ends it cleanly: no
// moment of the start is left to the signal's default action.
TEST_F(SetupTest, ASignalAtTheVeryStartEndsTheProgramCleanly) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EQ(testsupport::signalAtStart(CORVANE_TOVRSET, {"add"}, signal), "");
  }
}

}  // namespace
}  // namespace corvane
