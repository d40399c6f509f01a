// New names for finished files: rename templates made of ordinary characters
// and %-codes standing for the tag entries, the case rule applied to the
// entries, and the rule for characters that file names may not contain.
#pragma once

#include <array>
#include <string>

namespace corvane {

// The preset templates of the template list, in list order.
extern const std::array<const char*, 11> kTemplatePresets;

// The entries a template can name, for one file.
struct NameFields {
  std::string Title;      // %T
  std::string Artist;     // %R
  std::string Album;      // %A
  std::string Year;       // %Y
  std::string Comment;    // %C
  std::string GenreName;  // %G
  std::string SubGenre;   // %S
  int TrackPos = 0;       // %P
};

// True for a character that a file name may not hold: the double quote,
// * . / : < > ? \ | and the control characters, NUL among them.
bool IsBadNameChar(char c);

// The relative name, without extension, that `templ` gives for `f`. In the
// result "\" separates folders; the caller applies the case rule beforehand.
// Title, artist, album, sub-genre and comment pass through ReplaceBadChars;
// from the year, the genre name and the template's own characters, the
// characters names may not hold are dropped. Only the template's own "\"
// makes a folder, never an entry's.
std::string ExpandTemplate(const std::string& templ, const NameFields& f);

// `text` with the tag editor's case rule applied (unchanged while it is off).
std::string ApplyCase(const std::string& text);

// "Normal Case": the first letter A to Z of each word upper-cased, the other
// letters A to Z lower-cased. A word starts after any character that is not a
// letter A to Z.
std::string ProperCase(const std::string& text);

// The trimmed `text` with each character names may not hold replaced by
// BadCharReplacement, which is asked for (and stored) the first time one is
// needed. When nothing is left, `text` comes back unchanged.
std::string ReplaceBadChars(const std::string& text);

// Runs ReplaceBadChars over the named entries of every tag record, so that the
// replacement is asked for before a run rather than during it.
void ValidateEntries();

}  // namespace corvane
