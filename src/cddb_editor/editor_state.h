// The CD database editor's own module state, beside the suite's shared state
// (the table of discs is tables().cdEntries, the load flags are in disc(),
// the lookup proxy in lookup(), the settings file in app().SettingsFile).
#pragma once

#include <string>
#include <vector>

namespace tovrlook {

struct EditorState {
  bool SetupMode = false;                  // started for the options dialog alone
  std::vector<std::string> cdDriveList;    // "D:", "F:" ...; one empty element without drives
  bool DuplicatesShown = false;            // the last duplicate check found duplicates
  bool LookupSettingsRead = false;         // the proxy settings were read in this run
};

EditorState& editor();

// The title of the editor's main window and of its message boxes.
constexpr char kTitle[] = "Discledger";

}  // namespace tovrlook
