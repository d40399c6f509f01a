// The test log: its lines in the results list and in the page, the page's
// bytes, and text from outside that must stay text.
#include "tester/test_log.h"

#include <QTreeWidget>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "support/cd_image.h"
#include "tester_fixture.h"

using testsupport::readFile;
using testsupport::writeFile;
using tovrtest::kLogFileName;
using tovrtest::LogItem;
using tovrtest::LogPage;

namespace {

// Inherits the whole tester fixture, so each test gets fresh temporary folders, the scripted
// prompter and the fake CD control.
class TestLogTest : public testertest::TesterTest {};

// Levels 1 to 4 map to plain, TEST, OK and FAIL items, and every item ends in CR LF.
TEST_F(TestLogTest, ItemsOfEachLevel) {
  EXPECT_EQ(LogItem(" aspi32.sys NOT found", 4),
            "<LI><B><FONT COLOR=\"#ff0000\">FAIL:  aspi32.sys NOT found</FONT></B>\r\n");
  // Level 1 adds a space of its own before the text, so the text's leading space becomes two
  // spaces after the tag.
  EXPECT_EQ(LogItem(std::string(" CD Letter ") + "D:", 1), "<LI>  CD Letter D:\r\n");
  EXPECT_EQ(LogItem(" ASPI Driver test begin", 2), "<LI><B>TEST:  ASPI Driver test begin</B>\r\n");
  EXPECT_EQ(LogItem(" Found aspi32.sys 4.60.1021", 3), "<LI>OK:  Found aspi32.sys 4.60.1021\r\n");
  // The text is HTML-escaped before the item markup is added, so the markup itself stays
  // unescaped.
  EXPECT_EQ(LogItem(" The entry <A&B> \"x\" may need to be removed", 4),
            "<LI><B><FONT COLOR=\"#ff0000\">FAIL:  The entry &lt;A&amp;B&gt; &quot;x&quot; may "
            "need to be removed</FONT></B>\r\n");
}

// Counts from the rows already present, because the window's own setup may have logged lines
// before the test starts.
TEST_F(TestLogTest, ARowInTheListPerLineWithItsIcon) {
  auto& w = window();
  const int before = w.ListView1->topLevelItemCount();
  w.AddLog(" aspi32.sys NOT found", 4);
  w.AddLog(" CD Letter D:", 1);
  ASSERT_EQ(w.ListView1->topLevelItemCount(), before + 2);
  QTreeWidgetItem* failure = w.ListView1->topLevelItem(before);
  EXPECT_EQ(failure->text(0), "");
  EXPECT_EQ(failure->text(1), "aspi32.sys NOT found");
  // The icon comes from ImageList1 at index level minus one: level 4 uses index 3 and level 1 uses
  // index 0.
  EXPECT_EQ(failure->icon(0).cacheKey(), w.ImageList1[3].cacheKey());
  // The row's user data names it by its position in the list, so the first added row here is
  // "Entry" followed by the earlier row count.
  EXPECT_EQ(failure->data(0, Qt::UserRole).toString(), QString("Entry%1").arg(before));
  EXPECT_EQ(w.ListView1->topLevelItem(before + 1)->icon(0).cacheKey(), w.ImageList1[0].cacheKey());
}

// Compares the whole page exactly, so any change to spacing, CR LF placement or the font tags
// breaks this test.
TEST_F(TestLogTest, ThePageByteForByte) {
  const std::string items = LogItem("Is NT", 1) + LogItem(" ASPI Driver test begin", 2);
  const std::string fonts = "\"verdana, helvetica, arial, ms sans serif\"";
  EXPECT_EQ(
      LogPage(items, "14/12/2025 19:45", "https://www.quillmoor.example/"),
      "<HTML>\r\n<HEAD>\r\n<TITLE>Corvane system test log</TITLE>\r\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\r\n"
      "</HEAD>\r\n\r\n<BODY>\r\n\r\n"
      "<P><H3><FONT FACE=" + fonts +
          ">NOTE: If any tests failed please send this report with your support request to "
          "enable quicker resolution of any problem.</H3></P>\r\n"
          "<P><B>Please include some description of the fault if not shown in the log</B></P>\r\n"
          "<P><B>Click URL to go to online for support assistance <A "
          "HREF=https://www.quillmoor.example/>https://www.quillmoor.example/</A></B></P>\r\n"
          "<P>Check the new forum there for up to date solutions and information</FONT></P>\r\n\r\n"
          "<P><B><FONT SIZE=\"-1\" FACE=" + fonts +
          ">BEGIN Corvane system test log 14/12/2025 19:45.........</B></P>\r\n\r\n"
          "<UL><P><LI> Is NT\r\n<LI><B>TEST:  ASPI Driver test begin</B>\r\n</P></UL>"
          "\r\n<P><B>END INSTALL LOG .........</B></FONT></P>"
          "\r\n</BODY>\r\n</HTML>");
}

// The file already on disk is far longer than the new page, so equality proves the file is
// truncated and not overwritten in place.
TEST_F(TestLogTest, TheFileReplacesALongerOneWhole) {
  writeFile(appFolder() + kLogFileName, std::string(100000, 'x'));
  auto& w = window();
  w.AddLog(" CD Letter D:", 1);
  w.WriteLogFile();
  const std::string page = readFile(appFolder() + kLogFileName);
  EXPECT_EQ(page, LogPage(w.LogBody, testertest::kStamp, "https://www.quillmoor.example/"));
  // The first two lines were logged by the window before the test's own line.
  EXPECT_EQ(testertest::ParseLog(page),
            (std::vector<testertest::LogLine>{{1, "Is NT"}, {1, "Win Version 5.1"},
                                              {1, " CD Letter D:"}}));
}

// Collects the names of the elements and the text of the list items.
void walk(xmlNode* node, std::vector<std::string>& elements, std::vector<std::string>& items) {
  // Visits siblings in order and descends into each node's children, so the result lists elements
  // in document order.
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      elements.push_back(reinterpret_cast<const char*>(n->name));
      if (xmlStrcasecmp(n->name, BAD_CAST "li") == 0) {
        // xmlNodeGetContent returns all nested text of the item as a new buffer, which must be
        // freed with xmlFree.
        xmlChar* text = xmlNodeGetContent(n);
        items.push_back(reinterpret_cast<const char*>(text));
        xmlFree(text);
      }
    }
    walk(n->children, elements, items);
  }
}

// Feeds markup, an ampersand, quotes and a non-ASCII letter through a device name to check that
// the page escapes it and keeps it as UTF-8.
TEST_F(TestLogTest, ADeviceNameFromOutsideStaysText) {
  const auto image = testsupport::WriteCdImage(root(), "disc", {300});
  testsupport::SetDrives({{"E:", image.cuePath}});
  cd.ready = true;
  cd.names = {"<script>alert(1)</script>&\"Drive\" ü"};
  auto& w = window();
  w.DetectDrives();
  w.WriteLogFile();
  const std::string page = readFile(appFolder() + kLogFileName);
  // Parses leniently, silencing errors and warnings and forbidding network access, so that only
  // the resulting tree is checked.
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), "log.htm", nullptr,
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> elements;
  std::vector<std::string> items;
  walk(xmlDocGetRootElement(doc), elements, items);
  xmlFreeDoc(doc);
  // A script element anywhere would mean the name was written as markup rather than text.
  EXPECT_EQ(std::count(elements.begin(), elements.end(), "script"), 0);
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const std::string& item) {
    // The parsed item text must equal the raw name, so escaping has to round-trip exactly.
    return item.starts_with("  CD Name <script>alert(1)</script>&\"Drive\" ü\r");
  })) << "the name is the item's text, read as UTF-8";
}

}  // namespace
