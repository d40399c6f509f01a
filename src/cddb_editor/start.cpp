#include "cddb_editor/start.h"

#include <QDialog>
#include <set>

#include "cddb_editor/editor_state.h"
#include "cddb_editor/frmLogLook.h"
#include "cddb_editor/frmMain.h"
#include "cddb_editor/frmSetup.h"
#include "common/cdplayer_ini.h"
#include "common/helpers.h"
#include "common/lookup_settings.h"
#include "common/program_info.h"
#include "common/settings.h"
#include "common/state.h"
#include "common/tips.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace tovrlook {

EditorState& editor() {
  static EditorState state;
  return state;
}

namespace {

void removeOrphanedTemporaries() {
  // What an editor killed on the way left: a save's temporary beside
  // cdplayer.ini (in the Windows folder, or where a link to it leads), a
  // settings write's beside tovrlook.ini, and those of the other folders it
  // wrote into (a backup copy's), which the record of temporary folders names.
  platform::removeRecordedTemporaries();
  std::set<std::string> folders = {platform::WindowsFolder(), corvane::app().AppFolder};
  for (const std::string& file : {corvane::CdPlayerIniFile(), corvane::app().SettingsFile}) {
    const std::string real = platform::realTarget(file);
    folders.insert(real.substr(0, real.rfind('/') + 1));
  }
  for (const std::string& folder : folders)
    if (!folder.empty()) platform::removeStaleTemporaries(folder);
}

}  // namespace

bool Main(const std::vector<std::string>& args) {
  corvane::AppState& a = corvane::app();
  a.AppFolder = corvane::AddBackslash(platform::AppFolder());
  a.SettingsFile = corvane::LookupSettingsFile();
  corvane::ProgramInfo& info = corvane::programInfo();
  info.title = kTitle;
  info.titleLine = kTitle;
  info.note = "Get the Latest Quillmoor Software at:";
  info.homeButton = "To Quillmoor Software";
  info.tipsFile = "ledgtip.txt";
  info.settingsSection = "SavedSettings";
  info.ownPrintFailure = true;
  info.lookupAbout = true;

  if (corvane::CheckPrevInstance(kTitle)) return false;

  std::string commandLine;
  for (const std::string& arg : args) commandLine += (commandLine.empty() ? "" : " ") + arg;
  if (std::string(platform::trimChars(commandLine)).find("setup") != std::string::npos) {
    editor().SetupMode = true;
    platform::prompter().showModal(frmSetup());
    return false;
  }

  removeOrphanedTemporaries();
  frmMain();
  if (corvane::numericValue(corvane::ReadIniValue("SavedSettings", "no_start_tips",
                                                  a.SettingsFile)) == 0)
    corvane::frmTip().show();
  if (editor().DuplicatesShown && frmLogLookLoaded()) {
    frmLogLook().show();
    frmLogLook().raise();
  }
  return true;
}

}  // namespace tovrlook
