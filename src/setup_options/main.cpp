// tovrset: applies the install options of the suite ("add") or takes them
// away again ("rem").
#include <QApplication>
#include <string>
#include <vector>

#include "setup_options/frmSetup.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("tovrset");
  application.setApplicationVersion(CORVANE_VERSION);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::RunSetup(args);
}
