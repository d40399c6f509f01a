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
  // A save of cdplayer.ini killed before it finished left its temporary
  // beside the file: in the Windows folder, or where a link to it leads.
  std::set<std::string> folders = {platform::WindowsFolder()};
  const std::string real = platform::realTarget(corvane::CdPlayerIniFile());
  folders.insert(real.substr(0, real.rfind('/') + 1));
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
