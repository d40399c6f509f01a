// tovrlook: the CD database editor, which keeps the disc titles of
// cdplayer.ini and the online lookup's settings.
#include <QApplication>
#include <string>
#include <vector>

#include "cddb_editor/frmMain.h"
#include "cddb_editor/start.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("tovrlook");
  application.setApplicationVersion(CORVANE_VERSION);
  // The program ends when its main window has unloaded, however it closed.
  application.setQuitOnLastWindowClosed(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!tovrlook::Main(args)) return 0;
  QObject::connect(&tovrlook::frmMain(), &QObject::destroyed, &application, &QApplication::quit);
  return application.exec();
}
