// The start of the CD database editor: one instance per user, the lookup
// options dialog alone when the command line asks for "setup", otherwise the
// main window with the tips and the duplicates windows.
#pragma once

#include <string>
#include <vector>

namespace tovrlook {

// Starts the program on its command line `args`. True when the main window
// now runs (the program ends when it is destroyed); false when the program
// is done already: another instance runs and was brought to the front, or
// the options dialog alone was shown and closed.
bool Main(const std::vector<std::string>& args);

}  // namespace tovrlook
