// Texts of the tester's boxes and pages.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/prompter.h"

namespace tovrtest {

// The lines joined by CR LF, with no line end after the last.
std::string joinLines(std::initializer_list<std::string> lines);

// A message box through the prompter in use.
platform::Answer box(const std::string& text, const std::string& title, platform::Icon icon,
                     platform::Buttons buttons = platform::Buttons::OK);

}  // namespace tovrtest
