// The fixture of the CD database editor's tests: a temporary environment
// with tovrlook.ini naming a valid server (so the options dialog does not
// open at start), a ScriptedPrompter, disc images in $CORVANE_DRIVES, and
// the editor's window opened on a cdplayer.ini of the test.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cddb_editor/editor_state.h"
#include "cddb_editor/frmMain.h"
#include "common/cd_id.h"
#include "common/helpers.h"
#include "common/lookup_settings.h"
#include "common/state.h"
#include "support/cd_image.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace edtest {

// The editor's main window (its accessor has the same name).
using MainWindow = class tovrlook::frmMain;

// A section of cdplayer.ini as the editor writes it.
inline std::string section(const std::string& id, const std::string& artist,
                           const std::string& title, const std::vector<std::string>& tracks) {
  std::string out = "[" + id + "]\r\nnumtracks=" + std::to_string(tracks.size()) +
                    "\r\nartist=" + artist + "\r\ntitle=" + title + "\r\n";
  for (size_t k = 0; k < tracks.size(); ++k)
    out += std::to_string(k) + "=" + tracks[k] + "\r\n";
  return out + "\r\n";
}

// `count` titles "t1", "t2", ...
inline std::vector<std::string> titles(int count, const std::string& stem = "t") {
  std::vector<std::string> out;
  for (int k = 1; k <= count; ++k) out.push_back(stem + std::to_string(k));
  return out;
}

class EditorEnv : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    corvane::resetState();
    tovrlook::editor() = tovrlook::EditorState{};
    corvane::app().AppFolder = appFolder();
    corvane::app().SettingsFile = appFolder() + "tovrlook.ini";
    settings({"server=gnudb.gnudb.org", "tool_tips=0", "no_start_tips=1"});
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
    iniPath = windowsFolder() + "cdplayer.ini";
  }

  void TearDown() override {
    closeAll();
    prompter.reset();
    corvane::ReleaseInstance();
    corvane::resetState();
    TempEnv::TearDown();
  }

  // Destroys every window, the main window first: it owns the tool tips,
  // whose tip window goes with them.
  static void closeAll() {
    if (tovrlook::frmMainLoaded()) delete &tovrlook::frmMain();
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) windows.emplace_back(w);
    for (QPointer<QWidget>& w : windows) delete w.data();
    QCoreApplication::processEvents();
  }

  // tovrlook.ini's [SavedSettings] with these lines.
  void settings(const std::vector<std::string>& lines) {
    std::string text = "[SavedSettings]\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    testsupport::writeFile(appFolder() + "tovrlook.ini", text);
  }

  // A disc of `tracks` audio tracks in drive `drive` ("E:"); gives its CD ID.
  std::string insertDisc(int tracks, const std::string& drive = "E:") {
    std::vector<int32_t> sectors(static_cast<size_t>(tracks), 75 + tracks);
    const testsupport::CdImage image =
        testsupport::WriteCdImage(root(), "disc" + drive.substr(0, 1), sectors);
    drives_.emplace_back(drive, image.cuePath);
    testsupport::SetDrives(drives_);
    return corvane::GetCDID(drive);
  }

  // The editor's window, loaded on cdplayer.ini as it stands.
  MainWindow& open() { return tovrlook::frmMain(); }

  // The window's close(), as the title bar's close box asks for it: the
  // window refuses the close event and asks its questions from the event
  // loop, which runs them here.
  static void closeWindow(MainWindow& w) {
    w.close();
    QCoreApplication::sendPostedEvents();
  }

  // Closes every window and forgets the run's state, as a new start would.
  void restart() {
    closeAll();
    corvane::resetState();
    tovrlook::editor() = tovrlook::EditorState{};
    corvane::app().AppFolder = appFolder();
    corvane::app().SettingsFile = appFolder() + "tovrlook.ini";
  }

  std::string ini() const { return testsupport::readFile(iniPath); }

  // The bold mark of "Save to file" / "Apply".
  static bool saveMarked(MainWindow& w) { return w.saveMarked(); }

  // The last message box's text.
  std::string lastBox() const {
    const auto boxes = prompter->boxes();
    return boxes.empty() ? std::string() : boxes.back().text;
  }

  std::unique_ptr<testsupport::ScriptedPrompter> prompter;
  std::string iniPath;

 private:
  std::vector<std::pair<std::string, std::string>> drives_;
};

}  // namespace edtest
