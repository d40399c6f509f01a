// tovrtest: tests the CD access layer and the CD drives, and records the drives
// for the main program.
#include <QApplication>

#include "tester/frmTovrtest.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("tovrtest");
  application.setApplicationVersion(CORVANE_VERSION);
  // The program ends when its window has unloaded, however it closed.
  application.setQuitOnLastWindowClosed(false);
  class tovrtest::frmTovrtest& window = tovrtest::frmTovrtest();
  QObject::connect(&window, &QObject::destroyed, &application, &QApplication::quit);
  window.show();
  return application.exec();
}
