/*
 * Writes and reads the note of old drivers moved aside: one CRLF-ended line per driver, with its
 * name, aside name and former name parted by tabs. Reading keeps only lines with two tabs that
 * name a listed driver, whose aside and former names are plain, and whose former name matches the
 * driver's without regard to case.
 */
#include "tester/install_note.h"

#include <algorithm>

#include "platform/textfile.h"

namespace tovrtest {
namespace {

// A plain name is non-empty, is not "." or "..", and has no "/" or NUL.
bool plain(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string installNoteText(const std::vector<AsideDriver>& drivers) {
  std::string text;
  for (const AsideDriver& d : drivers) text += d.name + "\t" + d.aside + "\t" + d.was + "\r\n";
  return text;
}

std::vector<AsideDriver> readInstallNote(std::string_view text,
                                         const std::vector<std::string>& names) {
  std::vector<AsideDriver> drivers;
  for (const std::string& line : platform::splitLines(text)) {
    const size_t tab = line.find('\t');
    const size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (second == std::string::npos) continue;
    // Lines are split at the first two tabs; everything after the second tab becomes `was`.
    AsideDriver d{line.substr(0, tab), line.substr(tab + 1, second - tab - 1),
                  line.substr(second + 1)};
    if (std::find(names.begin(), names.end(), d.name) == names.end() || !plain(d.aside) ||
        !plain(d.was) || !platform::equalsNoCase(d.was, d.name))
      continue;
    drivers.push_back(std::move(d));
  }
  return drivers;
}

}  // namespace tovrtest
