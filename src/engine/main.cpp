// corvane: rips audio CDs and encodes sound files.
#include <QApplication>
#include <string>
#include <vector>

#include "engine/start.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("corvane");
  application.setApplicationVersion(CORVANE_VERSION);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::Main(args);
}
