// linecatch: records CD tracks through the sound input while the disc plays.
// It reads no command line.
#include <QApplication>

#include "recorder/frm1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("linecatch");
  application.setApplicationVersion(CORVANE_VERSION);
  // The program ends when its window has unloaded, however it closed.
  application.setQuitOnLastWindowClosed(false);
  class linecatch::frm1& window = linecatch::frm1();
  QObject::connect(&window, &QObject::destroyed, &application, &QApplication::quit);
  return application.exec();
}
