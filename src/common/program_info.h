// What the about and tips windows say of the program that shows them: its
// title, the lines of its about window, its tips file and the section of its
// settings file (AppState::SettingsFile) that keeps no_start_tips. Each
// program sets it once at start; the main program keeps the values below.
#pragma once

#include <string>

namespace corvane {

struct ProgramInfo {
  std::string title = "Corvane";  // captions and message box titles
  // The about window's title line; its note under the version; its home page
  // button.
  std::string titleLine = "Corvane" + std::string(35, ' ') + "CD Ripper + Audio Encoder." +
                          std::string(8, ' ') + "Quillmoor Software.";
  std::string note = "(Another Quillmoor Software Audio Tool)";
  std::string homeButton = "Quillmoor Software web site link";
  std::string tipsFile = "cvntip.txt";         // a shipped file (ShippedFile)
  std::string settingsSection = "options";     // where no_start_tips is kept
  // Print Tips says in its own box when the tips cannot be printed, instead
  // of leaving it to the shell's error box.
  bool ownPrintFailure = false;
  // The about window's site link is blue and underlined and turns light red
  // under the mouse (instead of being underlined only under the mouse), and a
  // "Powered by" line shows the lookup service's picture.
  bool lookupAbout = false;
};

// The program's info, read by frmAbout() and frmTip() when they build their
// window.
ProgramInfo& programInfo();

}  // namespace corvane
