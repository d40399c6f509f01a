// The files of the suite's "Rip" and "Encode" menu items as file managers
// find them below the user's data folder, for tests that check what a step
// put in place or took away.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The files that the items of "Rip" and of "Encode" consist of, by their paths
// from the user's data folder, sorted.
std::vector<std::string> menuItemFiles(bool rip, bool encode);

// Those files of the suite's menu items (and of the entries and scripts that
// older versions wrote in the applications folder and among the user's
// scripts) that are there now, the same way.
std::vector<std::string> menuItemsInPlace();

}  // namespace testsupport
