// The note of an ASPI driver install under way, kept in the suite's folder
// from before the first old driver goes aside until the install has done
// what it could: one line for each old driver that goes aside into OLDASPI.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrtest {

struct AsideDriver {
  std::string name;   // the driver, as the platform's set names it
  std::string aside;  // the name its old file takes in OLDASPI
  std::string was;    // the name the old file had in its place
};

// The note's text: a line for each driver, its three names parted by tabs.
std::string installNoteText(const std::vector<AsideDriver>& drivers);

// What a note says, as far as it may be acted on: the note is a hint, so only
// lines of a driver among `names`, whose names are plain (no "/", not "." or
// "..") and whose old name is that driver's in another case, count.
std::vector<AsideDriver> readInstallNote(std::string_view text,
                                         const std::vector<std::string>& names);

}  // namespace tovrtest
