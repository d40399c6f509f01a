// The note of an ASPI driver install under way, as the tester's next start
// reads it: whatever the note holds, only the platform's own driver names
// come out, each with plain names (no folder, not "." or "..") and an old
// name that is its driver's in another case; and what comes out, written as
// a note again, reads back the same.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/textfile.h"
#include "tester/install_note.h"

using fuzzsupport::check;
using fuzzsupport::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = {"Aspi32.sys", "Wowpost.exe", "Winaspi.dll",
                                          "Wnaspi32.dll"};
  const std::vector<tovrtest::AsideDriver> read = tovrtest::readInstallNote(text, names);
  for (const tovrtest::AsideDriver& d : read) {
    bool known = false;
    for (const std::string& n : names) known = known || n == d.name;
    check(known, "only the platform's driver names", "note: " + shown(text));
    for (const std::string* n : {&d.aside, &d.was})
      check(!n->empty() && *n != "." && *n != ".." && n->find('/') == std::string::npos &&
                n->find('\0') == std::string::npos,
            "plain names", "note: " + shown(text) + "\nname: " + shown(*n));
    check(platform::equalsNoCase(d.was, d.name), "the old name is the driver's",
          "note: " + shown(text) + "\nold name: " + shown(d.was));
  }
  const std::vector<tovrtest::AsideDriver> again =
      tovrtest::readInstallNote(tovrtest::installNoteText(read), names);
  bool same = again.size() == read.size();
  for (size_t i = 0; same && i < read.size(); ++i)
    same = again[i].name == read[i].name && again[i].aside == read[i].aside &&
           again[i].was == read[i].was;
  check(same, "what is read, written again, reads back the same", "note: " + shown(text));
  return 0;
}
