// What the tag editor's controls hold when a run tags its files: the action,
// the rename template and the case rule. The tag editor window owns these
// values; the engine's call of TagFile reads them as the user left them, so
// files can be tagged before, or without, the window being shown.
#pragma once

#include <string>

namespace corvane {

// The rows of the action list; None when no row is chosen (both are done).
enum class TagAction { None = -1, TagOnly = 0, RenameOnly = 1, TagAndRename = 2 };

// The rows of the case list; None when no row is chosen (text unchanged).
enum class CaseRule { None = -1, Normal = 0, Lower = 1, Upper = 2 };

struct TagChoices {
  TagAction Action = TagAction::None;
  std::string Template;            // the rename template as typed; "" until
                                   // the tag editor or a run sets one
  bool CaseOn = false;             // the case rule applies at all
  CaseRule Case = CaseRule::Normal;
};

TagChoices& tagChoices();

// The rename template in use: the one in tagChoices(), else the one saved in
// the settings (key "template" of section "options"), else the first preset.
std::string currentTemplate();

}  // namespace corvane
