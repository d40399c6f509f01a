// The tool-tip tables and the tips files on any bytes, each as the user's own
// copy in the settings folder, which comes before the shipped one. A table's
// records that give a tip hold no "#" or "%" and a title and a text, all
// decoded; only controls named by a record and without a tip of their own get
// one, each once; taking the tips away leaves none. The tips of a tips file
// join with "*" into its decoded text; the window shows the first, and Next
// and Previous go round all of them.
#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <set>

#include "common/program_info.h"
#include "common/tips.h"
#include "common/tooltip_table.h"
#include "fuzz_support.h"
#include "platform/paths.h"
#include "platform/textfile.h"

using namespace corvane;
using fuzzsupport::check;
using fuzzsupport::shown;

// fontconfig loses hold of small pieces of its configuration and its font
// patterns as texts are laid out; that leak is its own, not the suite's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// A window as the table names windows, with a control array, a control in a
// frame and one control that carries a tip of its own.
struct Window {
  QWidget window;
  std::vector<QWidget*> controls;

  Window() {
    window.setObjectName("frmEncoder");
    auto* frame = new QWidget(&window);
    frame->setObjectName("Frame1");
    for (const char* name : {"lstPath", "cmbPath(0)", "cmbPath(1)", "cmbPath(x)", "lblError", "txtTrack"}) {
      controls.push_back(new QLabel(controls.size() < 5 ? &window : frame));
      controls.back()->setObjectName(name);
    }
    controls[4]->setToolTip("its own");
  }
};

void checkTable(const std::string& name, const std::string& bytes) {
  const std::string path = platform::AppFolder() + name;
  fuzzsupport::writeBytes(path, bytes);
  check(platform::ShippedFile(name) == path, "the user's copy comes first", name);

  Window w;
  ToolTipTable table;
  check(table.setToolTips(platform::ShippedFile(name), {&w.window}), "a table that is there is read");
  for (const ToolTipRecord& r : table.tipTable()) {
    for (const std::string* field : {&r.window, &r.control, &r.title, &r.text}) {
      check(field->find_first_of("#%") == std::string::npos, "no field holds # or %", shown(*field));
      check(platform::isValidUtf8(*field), "fields are decoded text", shown(*field));
    }
    check(!r.title.empty() && !r.text.empty(), "a record that gives a tip has a title and a text");
  }
  const std::vector<QWidget*> tools = table.tipObject()->tools();
  check(std::set<QWidget*>(tools.begin(), tools.end()).size() == tools.size(), "a control gets one tip");
  for (QWidget* tool : tools) {
    check(tool->toolTip().isEmpty(), "a control with a tip of its own gets none from the table");
    bool named = false;
    for (const ToolTipRecord& r : table.tipTable())
      named = named || (r.window == "frmEncoder" && IsControlNamed(*tool, r.control));
    check(named, "a control with a tip is named by a record",
          tool->objectName().toStdString());
  }
  table.removeToolTips({&w.window});
  check(!table.tipObject() && table.tipTable().empty(), "taking the tips away leaves none");
}

void checkTips(const std::string& name, const std::string& bytes) {
  const std::string path = platform::AppFolder() + name;
  fuzzsupport::writeBytes(path, bytes);
  check(platform::ShippedFile(name) == path, "the user's copy comes first", name);
  const std::string text = platform::readTextFile(path).value_or("");

  ProgramInfo program;
  program.tipsFile = name;
  class frmTip tip(program);
  std::string joined;
  for (size_t i = 0; i < tip.TipList.size(); ++i) joined += (i ? "*" : "") + tip.TipList[i];
  check(joined == text, "the tips join into the file's text", shown(text));
  if (tip.TipList.empty()) return;
  const auto shownTip = [&tip] { return tip.txtTipText->toPlainText().toStdString(); };
  // The first tip as the window puts it into its text box (CR LF as LF), and
  // as the box gives it back: every line break (CR LF, CR, LF, the Unicode
  // separators) as LF, a no-break space as a blank.
  QString first = QString::fromStdString(tip.TipList[0]);
  first.replace("\r\n", "\n");
  first.replace("\r\n", "\n");
  for (QChar lineEnd : {QChar('\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    first.replace(lineEnd, '\n');
  first.replace(QChar(QChar::Nbsp), ' ');
  check(shownTip() == first.toStdString(), "the first tip shows",
        shown(shownTip()) + " instead of " + shown(first.toStdString()));
  const int count = static_cast<int>(tip.TipList.size());
  const int clicks = std::min(count, 4);
  for (int i = 0; i < clicks; ++i) tip.cmdNextTip_Click(0);
  check(tip.TipIndex == clicks % count, "Next goes round the tips");
  tip.TipIndex = 0;
  tip.cmdNextTip_Click(1);
  check(tip.TipIndex == count - 1, "Previous from the first goes to the last");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::scratch();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Kept to the end of the process: the font caches that a destroyed
  // application leaves to the font libraries would read as leaks.
  static QApplication* app = new QApplication(*argc, *argv);
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool editor = in.ConsumeBool();  // the CD database editor's files, else the main program's
  const std::string table = in.ConsumeRandomLengthString(4096);
  const std::string tips = in.ConsumeRemainingBytesAsString();
  checkTable(editor ? "ledgtool.dat" : "cvtool.dat", table);
  checkTips(editor ? "ledgtip.txt" : "cvntip.txt", tips);
  return 0;
}
