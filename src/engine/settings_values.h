// How the main program judges the texts of its settings file.
#pragma once

#include <string>

namespace corvane {

// The whole number that a text begins with, leading blanks skipped, rounded
// to the nearest whole number (halves to even); 0 when it begins with none.
// "12abc" is 12, " -2" is -2, "2.5" is 2, "" and "x" are 0.
int numericValue(const std::string& text);

// The text without its leading and trailing blanks and tabs.
std::string Trimmed(const std::string& text);

// A flag is on when its numeric value is 1.
inline bool flagOn(const std::string& text) { return numericValue(text) == 1; }

}  // namespace corvane
