// How the main program judges the texts of its settings file (numbers and
// flags are read as the whole suite reads them, in common/settings.h).
#pragma once

#include <string>

#include "common/settings.h"

namespace corvane {

// The text without its leading and trailing blanks and tabs.
std::string Trimmed(const std::string& text);

}  // namespace corvane
