/*
 * Turns tag entries into file names: ExpandTemplate walks a rename template, swaps each %-code for
 * an entry passed through ReplaceBadChars and withoutDropped, and drops the characters names may
 * not hold. ReplaceBadChars shares one replacement string through settings(). It asks for that
 * string through askReplacement at the first bad character and stores it in the settings file,
 * which lets ValidateEntries raise the prompt before a run. ApplyCase takes its rule from
 * tagChoices().
 */
#include "tagging/naming.h"

#include <QString>

#include <cstdio>

#include "common/settings.h"
#include "common/state.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "tagging/tag_choices.h"

namespace corvane {

const std::array<const char*, 11> kTemplatePresets = {
    "%A-%T-%R",         "%A-(%T)-%R-(%P)", "%A\\%T\\%R-(%P)", "%A\\%T\\%R",
    "%G\\%A%\\%T\\%R",  "%G\\%A\\%T\\%R-%P", "%X%Y-[%T]-%R",  "%A[%T]%R",
    "%R-[%T]-%A",       "%T-%A-%R",        "%A-%T-%R"};

namespace {

// Bytes from 0x80 up are not control characters here, so UTF-8 text passes untouched.
bool isControl(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// Dropped from a template and from the expanded name; "\" is not among them,
// since it separates the folders a template creates.
bool isDroppedInName(char c) {
  switch (c) {
    case '.': case '/': case ':': case '|': case '>': case '<': case '*': case '?': case '"':
      return true;
    default:
      return isControl(c);
  }
}

std::string trimSpaces(const std::string& s) { return std::string(platform::trimChars(s, " ")); }

// With dropBackslash false the template's "\" folder separators survive; entry values pass true so
// none of their backslashes can make a folder.
std::string withoutDropped(const std::string& s, bool dropBackslash) {
  std::string out;
  for (char c : s)
    if (!isDroppedInName(c) && !(dropBackslash && c == '\\')) out += c;
  return out;
}

bool holdsBadNameChar(const std::string& s) {
  for (char c : s)
    if (IsBadNameChar(c)) return true;
  return false;
}

std::string askReplacement(char bad) {
  const std::string prompt =
      std::string("The character ") + bad + " is not a valid windows filename character.\n" +
      "Illegal file re-name characters include  . \\ / \" : | > < * ?  and they cannot be used "
      "for tag entries used in filenaming.\n"
      "Enter an alternative character such as the example (dash) -\n"
      "It will be saved and used for all in-valid file name characters, the character saved can "
      "be cleared in general options.";
  // Asked again until the answer holds no bad character: "/" is refused, "_" accepted.
  for (;;) {
    // Cancelled (or answered unseen) as an empty answer: the character is
    // dropped and nothing is stored.
    std::string answer = platform::prompter()
                             .inputBox(prompt, "Bad file re name character", "-")
                             .value_or(std::string());
    // A replacement that itself may not stand in a name would defeat the rule.
    if (!holdsBadNameChar(answer)) return answer;
  }
}

}  // namespace

bool IsBadNameChar(char c) {
  switch (c) {
    case '"': case '*': case '.': case '/': case ':': case '<': case '>': case '?': case '\\':
    case '|':
      return true;
    default:
      return isControl(c);
  }
}

std::string ReplaceBadChars(const std::string& text) {
  std::string out;
  for (char c : trimSpaces(text)) {
    if (!IsBadNameChar(c)) {
      out += c;
      continue;
    }
    // A reference, so a stored answer becomes the setting itself and every later bad character
    // reuses it without asking.
    std::string& replacement = settings().BadCharReplacement;
    if (replacement.empty()) {
      replacement = askReplacement(c);
      if (!replacement.empty())
        WriteIniValue("options", "bad_file_char", replacement, app().SettingsFile);
    }
    out += replacement;
  }
  // With an empty replacement "**" leaves nothing, so "**" comes back untrimmed; ExpandTemplate's
  // withoutDropped then removes those characters.
  return out.empty() ? text : out;
}

std::string ProperCase(const std::string& text) {
  std::string out = text;
  bool wordStart = true;
  for (char& c : out) {
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    if (!upper && !lower) {
      wordStart = true;
      continue;
    }
    // Example: "mcDONALD's rock" gives "Mcdonald'S Rock", since the apostrophe starts a new word.
    if (wordStart && lower) c = static_cast<char>(c - 'a' + 'A');
    if (!wordStart && upper) c = static_cast<char>(c - 'A' + 'a');
    wordStart = false;
  }
  return out;
}

std::string ApplyCase(const std::string& text) {
  const TagChoices& t = tagChoices();
  if (text.empty() || !t.CaseOn) return text;
  switch (t.Case) {
    case CaseRule::Normal: return ProperCase(text);
    // QString reads the bytes as UTF-8, so letters beyond A to Z change case too, unlike
    // ProperCase.
    case CaseRule::Lower: return QString::fromStdString(text).toLower().toStdString();
    case CaseRule::Upper: return QString::fromStdString(text).toUpper().toStdString();
    case CaseRule::None: break;
  }
  return text;
}

std::string ExpandTemplate(const std::string& templ, const NameFields& f) {
  const std::string t = trimSpaces(templ);
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    bool code = false;
    if (c == '%') {
      // A "%" as the template's last character ends the expansion and is dropped.
      if (++i == t.size()) break;
      c = t[i];
      code = true;
    }
    if (code) {
      // No entry value makes a folder: a "\" in one goes with the other
      // dropped characters. Replaced values hold none; a value comes back
      // unchanged when each of its characters was replaced by nothing.
      auto entry = [](const std::string& value) {
        return withoutDropped(ReplaceBadChars(value), true);
      };
      char track[16];
      switch (c) {
        case 'T': case 't': out += entry(f.Title); continue;
        case 'R': case 'r': out += entry(f.Artist); continue;
        case 'A': case 'a': out += entry(f.Album); continue;
        case 'S': case 's': out += entry(f.SubGenre); continue;
        case 'C': case 'c': out += entry(f.Comment); continue;
        // The year and the genre name are not replaced, only dropped.
        case 'Y': case 'y': out += withoutDropped(f.Year, true); continue;
        case 'G': case 'g': out += withoutDropped(f.GenreName, true); continue;
        case 'P': case 'p':
          // Track 5 gives "05", 12 gives "12", 0 gives "00".
          std::snprintf(track, sizeof track, "%02d", f.TrackPos);
          out += track;
          continue;
        case 'X': case 'x': out += "\xC2\xA9"; continue;  // ©
        case 'Z': case 'z': out += "\xC2\xAE"; continue;  // ®
        // A character after "%" that is no code is kept as a template character unless dropped, so
        // "%\" still separates folders.
        default: break;
      }
    }
    if (!isDroppedInName(c)) out += c;
  }
  // Trimmed, stripped of dropped characters (backslashes kept), and trimmed again for spaces the
  // stripping uncovered: ". A " becomes "A".
  return trimSpaces(withoutDropped(trimSpaces(out), false));
}

void ValidateEntries() {
  // The results are not kept; each call is made for the replacement it may ask for and store.
  for (const TrackTag& r : tables().trackTags)
    for (const std::string* s : {&r.Title, &r.Artist, &r.Album, &r.Comment, &r.SubGenre})
      ReplaceBadChars(*s);
}

}  // namespace corvane
