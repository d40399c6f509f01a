// The test sequence of the first "Next" and its verdicts.
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

#include "tester/cd_control.h"
#include "tester/frmTovrtest.h"
#include "tester/test_log.h"
#include "tester/texts.h"
#include "platform/ending.h"
#include "platform/waits.h"

namespace tovrtest {

using platform::pumpMessages;
namespace {

// These paragraphs close the failure texts below.
const std::string kTesterAgain =
    "When your computer starts run Corvane, go to options dialogue box and run this tester again "
    "from there to complete setup.";
const std::string kGetDrivers =
    "Press NEXT, then use Get ASPI drivers button and follow instructions displayed to get ASPI "
    "drivers and run the installer, then restart your computer.";

}  // namespace

// The driver and registry test runs first, and then the sequence branches. When drivers and
// registry are both good, the access layer is initialised and drives are detected. When only the
// drivers are present, a registry report is shown, and when neither is, a box. A pending repair
// skips all of these, because the layer cannot be used before the restart.
void frmTovrtest::RunTests() {
  busy_ = true;
  // The guard clears busy_ on every return, the early ones included.
  const auto done = qScopeGuard([this] { busy_ = false; });
  // Once the ending has begun (a signal came during a box or a pause), the
  // sequence goes no further: its questions were answered unseen, and nothing
  // is recorded of a test that did not end (no device table, no log).
  const auto ending = [] { return platform::Ending::begun(); };
  // Next is re-enabled so that its second click can move from the report to the last page. Raising
  // the page lifts the report above the results list.
  const auto fixReport = [this](const std::string& text) {
    cmdNext->setEnabled(true);
    frmFixReport->setEnabled(true);
    frmFixReport->show();
    frmFixReport->raise();
    txtFixReport->setPlainText(QString::fromStdString(text));
  };
  AddLog(" Begin ASPI and CD-CDRom tests", kNote);
  Label1->setText("ASPI + CD ripping support tests testing now running.");
  AddLog(" ASPI Driver test begin", kHeading);
  Label1->setText("Test#2 ASPI Support test");
  TestAspiDrivers();
  if (ending()) return;
  if (!FixPending) {
    if (DriversOk && RegistryOk) {
      ACD1->InitAspi();
      // Initialisation can fail even with good drivers and entries. In that case the report names
      // another process holding the layer.
      if (ACD1->IsAspiReady()) {
        AddLog(" Passed ASPI Test and Initialise", kOk);
        // A false pause means the ending began, so drive detection and the log are both skipped.
        if (!pauseOneSecond()) return;
        DetectDrives();
      } else {
        AddLog(" ASPI Initialise", kFailure);
        fixReport(joinLines(
            {"ASPI initialise failed.",
             "If ASPI drivers and registry entries for ASPI are all present and correct then it "
             "is likely some process is locking out Windows ASPI.",
             "",
             "The most common cause of this is the program Nero that installs a hacked ASPI "
             "driver to avoid making you get the real shared ASPI drivers that all programs can "
             "use, like Corvane.",
             "",
             "To resolve this go to Nero programs list and run the Nero InfoTool program.",
             "",
             "With InfoTool open select the ASPI tab, in the list you should see Windows ASPI "
             "and Nero ASPI.",
             "",
             "Choose Windows ASPI from the list, InfoTool may have already done so if it sees "
             "the Windows ASPI, close InfoTool and restart your computer, this should release "
             "Windows ASPI from being locked out.",
             "",
             "NOTE: As you will see by this exercise, Nero will work with the Windows ASPI this "
             "program prompts you to install.",
             "",
             "When computer starts run Corvane, go to options dialogue box and run this tester "
             "again from there to complete setup."}));
      }
    } else if (DriversOk) {
      if (!pauseOneSecond()) return;
      Label1->setText("Test#2 FAILED: ASPI registry entry test.");
      fixReport(joinLines(
          {"ASPI Drivers are present but there are no Registry entries or they are incorrect.",
           "ASPI registry entries must be fixed to enable shared use of ASPI for Digital Audio "
           "ripping (DAE), the same applies for any DAE CD rippers.",
           "", kGetDrivers, "", kTesterAgain}));
    } else {
      if (!pauseOneSecond()) return;
      Label1->setText("Test#2 FAILED: ASPI driver search test.");
      box(joinLines({"No Shared ASPI drivers detected.", "",
                     "ASPI drivers must be fixed before proper Digital Audio ripping (DAE) will "
                     "work, the same applies for any DAE CD rippers.",
                     "", kGetDrivers, "", kTesterAgain}),
          kProgramTitle, platform::Icon::None);
    }
  }
  if (ending()) return;
  // The log is written on every branch, a failed one included.
  WriteLogFile();
  // Adaptec47Found is set during TestAspiDrivers. Its box comes after the log is written, on every
  // branch.
  if (Adaptec47Found)
    box(joinLines({"Adaptec 4.7x update detected.",
                   "The 4.7x ASPI drivers are not stable, ripper issues have been reported where "
                   "they are installed.",
                   "4.7x drivers have no gain over 4.60 drivers only extra support from some "
                   "processors.",
                   "If the ripper has any problems ripping or initializing, revert to 4.60 "
                   "drivers as they are the most stable.",
                   "To revert to 4.60 drivers see the file aspilink.htm in the folder you "
                   "installed Corvane"}),
        "ASPI 4.7x notes", platform::Icon::Information);
  Label1->setText("Testing done");
  // A pending repair also means no driver download is offered, since the restart has to come
  // first. Otherwise the button and its label appear on the last page.
  if ((DriversOk && RegistryOk) || FixPending) {
    cmdGoFixit->setEnabled(false);
    AspiDone = true;
    cmdGoFixit->hide();
  } else {
    Label4[2]->show();
    cmdGoFixit->setEnabled(true);
    cmdGoFixit->show();
  }
  pumpMessages();
  // Next is enabled last, so its second click leads to the last page.
  cmdNext->setEnabled(true);
}

}  // namespace tovrtest
