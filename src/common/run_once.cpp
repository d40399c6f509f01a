#include "common/run_once.h"

#include <cstdlib>

#include "common/desktop.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

std::string autostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string base =
      config && *config ? std::string(config) : platform::HomeFolder() + "/.config";
  return AddBackslash(base) + "autostart/";
}

}  // namespace

std::string runOnceEntryPath(const std::string& name) {
  return autostartFolder() + "corvane-runonce-" + name + ".desktop";
}

void writeRunOnce(const std::string& name, const std::string& program, bool quoted) {
  WriteRegValue(HKEY_CURRENT_USER, kRunOnceKey, name, quoted ? '"' + program + '"' : program);
  if (program.empty()) return;
  const std::string entry = runOnceEntryPath(name);
  CreateFolderPath(autostartFolder());
  // The entry deletes its own file, then becomes the program. The script is a
  // constant; the file and the program reach it as separate arguments.
  const std::string exec = DesktopExec(
      {"/bin/sh", "-c", "rm -f -- \"$1\"; shift; exec \"$@\"", "corvane-runonce", entry, program});
  // Desktop entry files end their lines with LF alone.
  platform::writeFileAtomic(entry, "[Desktop Entry]\nType=Application\nName=" + name +
                                       "\nExec=" + exec + "\nNoDisplay=true\n");
}

void takeRunOnce(const std::string& name) {
  if (FileExists(runOnceEntryPath(name))) return;
  if (auto key = platform::regOpenKey(platform::HKEY_CURRENT_USER, kRunOnceKey,
                                      platform::RegAccess::Write))
    platform::regDeleteValue(*key, name);
}

}  // namespace corvane
