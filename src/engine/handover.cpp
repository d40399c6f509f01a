/*
 * Names the hand-over file inside the application folder and passes appending a line to it, and
 * taking all its lines, to the platform text-file helpers.
 */
#include "engine/handover.h"

#include "common/state.h"
#include "platform/textfile.h"

namespace corvane {

std::string HandOverFile() { return app().AppFolder + "tovrt.tmp"; }

bool appendHandOver(const std::string& line) {
  return platform::appendLineLocked(HandOverFile(), line);
}

std::optional<std::vector<std::string>> takeHandOver() {
  return platform::takeFile(HandOverFile());
}

}  // namespace corvane
