// linecatch: records CD tracks through the sound input while the disc plays.
// It reads no command line.
#include <QApplication>

#include "recorder/frm1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("linecatch");
  application.setApplicationVersion(CORVANE_VERSION);
  return linecatch::Main();
}
