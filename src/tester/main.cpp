// tovrtest: tests the CD access layer and the CD drives, and records the drives
// for the main program.
#include <QApplication>

#include "common/helpers.h"
#include "tester/frmTovrtest.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("tovrtest");
  application.setApplicationVersion(CORVANE_VERSION);
  // The program ends when its window has unloaded, however it closed.
  application.setQuitOnLastWindowClosed(false);
  // One tester per settings folder: a second start brings the first to the
  // front and ends, since two would test, download and install into the same
  // folders. The claim is known by the program's name, by which the main
  // program follows a tester that runs.
  if (corvane::CheckPrevInstance(tovrtest::kCaption, tovrtest::kProgramTitle)) return 0;
  class tovrtest::frmTovrtest& window = tovrtest::frmTovrtest();
  QObject::connect(&window, &QObject::destroyed, &application, &QApplication::quit);
  window.show();
  return application.exec();
}
