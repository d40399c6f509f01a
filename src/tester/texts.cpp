/*
 * Two helpers for the tester's texts: joinLines puts CR LF between lines, and box hands a message
 * box to the current prompter and returns its answer.
 */
#include "tester/texts.h"

namespace tovrtest {

std::string joinLines(std::initializer_list<std::string> lines) {
  std::string text;
  bool first = true;
  for (const std::string& line : lines) {
    // The separator goes before every line except the first, so an empty list gives "" and a
    // single line comes back as it is.
    if (!first) text += "\r\n";
    first = false;
    text += line;
  }
  return text;
}

platform::Answer box(const std::string& text, const std::string& title, platform::Icon icon,
                     platform::Buttons buttons) {
  return platform::prompter().messageBox(text, title, icon, buttons);
}

}  // namespace tovrtest
