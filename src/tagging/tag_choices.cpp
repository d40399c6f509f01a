/*
 * Holds the one TagChoices shared by the tag editor and runs, and picks the rename template from
 * it, the settings, or the first preset.
 */
#include "tagging/tag_choices.h"

#include "common/settings.h"
#include "common/state.h"
#include "platform/textfile.h"
#include "tagging/naming.h"

namespace corvane {

TagChoices& tagChoices() {
  static TagChoices choices;
  return choices;
}

std::string currentTemplate() {
  std::string templ(platform::trimChars(tagChoices().Template));
  if (templ.empty()) templ = ReadIniValue("options", "template", app().SettingsFile);
  return templ.empty() ? kTemplatePresets[0] : templ;
}

}  // namespace corvane
