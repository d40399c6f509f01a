/*
 * Builds the HTML test log as strings and writes no file. HtmlEscape turns text into entities,
 * LogItem wraps one escaped line as a list item styled by its level, and LogPage places the joined
 * items between a fixed header and footer.
 */
#include "tester/test_log.h"

namespace tovrtest {
namespace {

constexpr char kFonts[] = "\"verdana, helvetica, arial, ms sans serif\"";

}  // namespace

// Only &, <, > and " are replaced, so "a<b" becomes "a&lt;b". Every other byte, UTF-8 bytes
// included, is copied unchanged.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  // The input size is a lower bound, because entities only make the result longer.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// kNote, and any level that is not a heading, OK or failure, falls to the default plain item.
std::string LogItem(const std::string& text, int16_t level) {
  const std::string t = HtmlEscape(text);
  switch (level) {
    case kHeading: return "<LI><B>TEST: " + t + "</B>\r\n";
    case kOk: return "<LI>OK: " + t + "\r\n";
    case kFailure: return "<LI><B><FONT COLOR=\"#ff0000\">FAIL: " + t + "</FONT></B>\r\n";
    default: return "<LI> " + t + "\r\n";
  }
}

std::string LogPage(const std::string& items, const std::string& stamp,
                    const std::string& supportAddress) {
  std::string page;
  page += "<HTML>\r\n<HEAD>\r\n<TITLE>Corvane system test log</TITLE>\r\n";
  page += "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\r\n";
  page += "</HEAD>\r\n\r\n";
  page += "<BODY>\r\n\r\n";
  page += std::string("<P><H3><FONT FACE=") + kFonts +
          ">NOTE: If any tests failed please send this report with your support request to "
          "enable quicker resolution of any problem.</H3></P>\r\n";
  page += "<P><B>Please include some description of the fault if not shown in the log</B></P>\r\n";
  // The address is inserted as given, both as the HREF and as the visible link text.
  page += "<P><B>Click URL to go to online for support assistance <A HREF=" + supportAddress +
          ">" + supportAddress + "</A></B></P>\r\n";
  page += "<P>Check the new forum there for up to date solutions and information</FONT></P>\r\n\r\n";
  // This FONT is closed only after the END line, so the whole item list sits inside it.
  page += std::string("<P><B><FONT SIZE=\"-1\" FACE=") + kFonts +
          ">BEGIN Corvane system test log " + HtmlEscape(stamp) + ".........</B></P>\r\n\r\n";
  // The items go in unescaped because LogItem has already escaped their text.
  page += "<UL><P>" + items + "</P></UL>";
  page += "\r\n<P><B>END INSTALL LOG .........</B></FONT></P>";
  page += "\r\n</BODY>\r\n</HTML>";
  return page;
}

}  // namespace tovrtest
