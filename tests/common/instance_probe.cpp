// A stand-in for a second start of a program.
//   instance_probe start TITLE    CheckPrevInstance(TITLE), then a normal exit
//   instance_probe crash TITLE    the same, then dies without any clean-up
// Exit status: 1 when another instance ran, 0 when this one became the first,
// 2 on bad arguments.
#include <QApplication>
#include <cstring>
#include <unistd.h>

#include "common/helpers.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  QApplication app(argc, argv);
  const bool another = corvane::CheckPrevInstance(argv[2]);
  if (std::strcmp(argv[1], "crash") == 0) _exit(another ? 1 : 0);
  return another ? 1 : 0;
}
