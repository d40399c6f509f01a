/*
 * Checks parsing of the tooltip table and the attaching of its records to named controls of the
 * windows given. Text before the first '#' is a heading. Each '#' starts a record whose
 * '%'-separated fields are window, control, title and text. ToolTipTable reads the file, finds
 * each record's control among the given windows, and registers the matches with a clsTooltip
 * reached through tipObject(). The local frmEncoder dialog supplies a plain control, a
 * three-member array named with "(i)", a control with a tip of its own, and a child dialog that
 * has a control of the same name.
 */
#include "common/tooltip_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "platform/paths.h"
#include "support/test_env.h"

namespace corvane {
namespace {

TEST(ToolTipTableParse, RecordsFieldsAndTheirEdges) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> want;  // window, control, title, text
  };
  const Case cases[] = {
      {"heading ignored, trailing % drops the line break",
       "Corvane tips\r\n#frmEncoder%lstPath%Jobs%The files of the run%\r\n",
       {{"frmEncoder", "lstPath", "Jobs", "The files of the run"}}},
      {"without the trailing % the line break joins the text",
       "#frmEncoder%lstPath%Jobs%The files\r\n",
       {{"frmEncoder", "lstPath", "Jobs", "The files\r\n"}}},
      {"line break before the window name stays in the name",
       "#\r\nfrmEncoder%lstPath%Jobs%Text%", {{"\r\nfrmEncoder", "lstPath", "Jobs", "Text"}}},
      {"empty title or text, or a short record, gives nothing",
       "#frmEncoder%a%%text%#frmEncoder%b%title%%#frmEncoder%c%title#", {}},
      {"fields after the fourth are ignored; records keep file order",
       "x#w%a%t1%x1%extra%more#w%b%t2%x2%",
       {{"w", "a", "t1", "x1"}, {"w", "b", "t2", "x2"}}},
      {"no # at all is only a heading", "w%a%t%x%", {}},
  };
  // A record needs four fields with a non-empty title and text. For example "#frmEncoder%c%title#"
  // has only three fields before the next '#', so it gives nothing.
  for (const Case& c : cases) {
    std::vector<ToolTipRecord> got = ParseToolTipTable(c.text);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].window, c.want[i][0]) << c.name;
      EXPECT_EQ(got[i].control, c.want[i][1]) << c.name;
      EXPECT_EQ(got[i].title, c.want[i][2]) << c.name;
      EXPECT_EQ(got[i].text, c.want[i][3]) << c.name;
    }
  }
}

// A small window with a control array, a control with a tip of its own and a
// dialog of its own that is a separate window.
class frmEncoder : public QDialog {
 public:
  frmEncoder() {
    setObjectName("frmEncoder");
    lstPath->setObjectName("lstPath");
    for (int i = 0; i < 3; ++i) {
      // The members are named cmbPath(0) to cmbPath(2). A table record naming cmbPath is expected
      // to reach all three.
      cmbPath[i] = new QPushButton(this);
      cmbPath[i]->setObjectName(QString("cmbPath(%1)").arg(i));
    }
    cmdOwn->setObjectName("cmdOwn");
    cmdOwn->setToolTip("my own tip");
    // other is a separate child dialog with its own control named lstPath, so a match by name
    // alone would be ambiguous.
    other->setObjectName("frmOther");
    auto* onOther = new QPushButton(other);
    onOther->setObjectName("lstPath");
  }
  // In-class initializers run before the constructor body, so these widgets already exist when the
  // constructor names them.
  QPushButton* lstPath = new QPushButton(this);
  QPushButton* cmbPath[3];
  QPushButton* cmdOwn = new QPushButton(this);
  QDialog* other = new QDialog(this);
};

class ToolTipTableTest : public testsupport::TempEnv {
 protected:
  std::string table() const { return appFolder() + "cvtool.dat"; }
};

TEST_F(ToolTipTableTest, TipsGoToTheNamedControlsOfTheWindowsGiven) {
  testsupport::writeFile(table(),
                         "Tips\r\n"
                         "#frmEncoder%lstPath%Job list%First%\r\n"
                         "#frmEncoder%lstPath%Again%Second%\r\n"
                         "#frmEncoder%cmbPath%Paths%Each member%\r\n"
                         "#frmEncoder%cmdOwn%Own%Never%\r\n"
                         "#frmEncoder%cmbPath(1)x%Bad%Never%\r\n");
  frmEncoder window;
  ToolTipTable t;
  ASSERT_TRUE(t.setToolTips(table(), {&window}));
  ASSERT_NE(t.tipObject(), nullptr);
  std::vector<QWidget*> want{window.lstPath, window.cmbPath[0], window.cmbPath[1],
                             window.cmbPath[2]};
  // The tools are expected in file order, with the array members in index order. cmdOwn and
  // "cmbPath(1)x" are absent, and the second lstPath record adds no tool.
  EXPECT_EQ(t.tipObject()->tools(), want);

  // The first record of lstPath is its tip, shown with the table's look.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(window.lstPath, &enter);
  // Entering arms the show timer at 1000 ms. Calling the timer slot directly shows the tip without
  // waiting.
  EXPECT_EQ(clsTooltip::tmrShow()->interval(), 1000);
  clsTooltip::tmrShow_Timer();
  QWidget* tip = clsTooltip::tipWindow();
  EXPECT_EQ(tip->findChild<QLabel*>("lblTitle")->text(), "Job list");
  EXPECT_EQ(tip->findChild<QLabel*>("lblText")->text(), "First");
  // Width 180, right alignment and the 10000 ms hide delay are not in the record, so they come
  // from ToolTipTable itself.
  EXPECT_EQ(tip->findChild<QLabel*>("lblText")->width(), 180);
  EXPECT_TRUE(tip->findChild<QLabel*>("lblText")->alignment() & Qt::AlignRight);
  EXPECT_EQ(clsTooltip::tmrHide()->interval(), 10000);
}

TEST_F(ToolTipTableTest, RemovingLeavesNoTipAndSettingAgainRebuildsThem) {
  testsupport::writeFile(table(), "#frmEncoder%lstPath%Job list%The jobs%");
  frmEncoder window;
  ToolTipTable t;
  ASSERT_TRUE(t.setToolTips(table(), {&window}));
  // Removing drops the tooltip object, the parsed table and the shared tip window.
  t.removeToolTips({&window});
  EXPECT_EQ(t.tipObject(), nullptr);
  EXPECT_TRUE(t.tipTable().empty());
  EXPECT_EQ(clsTooltip::tipWindow(), nullptr);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(window.lstPath, &enter);  // no filter left behind
  // Setting the tips again rebuilds them from the file, which has one record and so gives one
  // tool.
  ASSERT_TRUE(t.setToolTips(table(), {&window}));
  EXPECT_EQ(t.tipObject()->tools(), std::vector<QWidget*>{window.lstPath});
}

TEST_F(ToolTipTableTest, AMissingFileAttachesNothing) {
  frmEncoder window;
  ToolTipTable t;
  EXPECT_FALSE(t.setToolTips(table(), {&window}));
  // An empty path fails just as a missing file does, and neither creates a tooltip object.
  EXPECT_FALSE(t.setToolTips("", {&window}));
  EXPECT_EQ(t.tipObject(), nullptr);
}

TEST_F(ToolTipTableTest, OnlyTheWindowsGivenTakePart) {
  testsupport::writeFile(table(), "#frmOther%lstPath%Other%On the other window%");
  frmEncoder window;
  ToolTipTable t;
  ASSERT_TRUE(t.setToolTips(table(), {&window}));
  // frmOther is a child of the window given, yet its record matches nothing until that dialog is
  // itself in the list.
  EXPECT_TRUE(t.tipObject()->tools().empty());
  t.removeToolTips({&window});
  ASSERT_TRUE(t.setToolTips(table(), {&window, window.other}));
  EXPECT_EQ(t.tipObject()->tools().size(), 1u);
}

TEST_F(ToolTipTableTest, EveryRecordOfTheShippedTableGivesATipToAWindowOfTheProgram) {
  const std::string shipped = platform::ShippedFile("cvtool.dat");
  ASSERT_FALSE(shipped.empty());
  const std::string text = testsupport::readFile(shipped);
  std::vector<ToolTipRecord> records = ParseToolTipTable(text);
  // Every '#' in the shipped table must start a kept record. So no record is dropped for an empty
  // field, and no '#' appears inside a field.
  EXPECT_EQ(records.size(), static_cast<size_t>(std::count(text.begin(), text.end(), '#')));
  for (const ToolTipRecord& r : records) {
    EXPECT_TRUE(r.window == "frmEncoder" || r.window == "frmOption" || r.window == "frmEncSet2" ||
                r.window == "frmRecSet")
        << r.window;
    // Each shipped record must end with '%', so no line break from the file joins its text.
    EXPECT_EQ(r.text.find('\n'), std::string::npos) << r.control;
  }
}

}  // namespace
}  // namespace corvane
