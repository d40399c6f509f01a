// The tester's HTML test log: every finding as a list item of one page, which
// the user can open and send with a support request.
#pragma once

#include <cstdint>
#include <string>

namespace tovrtest {

// Levels of a log line.
enum LogLevel : int16_t { kNote = 1, kHeading = 2, kOk = 3, kFailure = 4 };

// The name of the log file in the program's folder.
inline constexpr char kLogFileName[] = "Corvane system test log.htm";

// `text` with &, <, > and " written as HTML entities.
std::string HtmlEscape(const std::string& text);

// The list item of one line, ending with CR LF; the text escaped.
std::string LogItem(const std::string& text, int16_t level);

// The whole page: `items` (list items made by LogItem), the date and time
// `stamp` of the test and the support address to link to. UTF-8, lines
// ended by CR LF, no line end after the last line.
std::string LogPage(const std::string& items, const std::string& stamp,
                    const std::string& supportAddress);

}  // namespace tovrtest
