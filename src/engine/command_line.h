// What a start of corvane makes of its arguments.
#pragma once

#include <string>
#include <vector>

namespace corvane {

struct StartPlan {
  // "-newinst-" and a drive number: an extra instance for that CD drive.
  bool newInstance = false;
  std::string instanceNumber;  // the number's text, trimmed
  // The lines that go into the hand-over file, one path each.
  std::vector<std::string> handOver;
};

// Reads the arguments after the program's name. When the first begins with
// "-newinst-" (exactly so), the start is an extra instance whose number is
// the rest of the arguments, trimmed. Otherwise each argument is one path: a
// CD device ("/dev/sr0", "cdda://sr0") becomes its drive's root ("E:\"), a
// drive text ("E:", "E:\Track01.cda") stays as it is, and any other path is
// made absolute against the current folder, since another process reads it.
StartPlan planStart(const std::vector<std::string>& args);

// A source path as a job takes it: a drive text ("E:", "E:\Track01.cda")
// stays as it is, and any other path is made absolute against the current
// folder, so that it names the same file in any process and can never be
// read as a switch of the program it is given to. The bytes of the path are
// kept as they are.
std::string absoluteSource(const std::string& path);

}  // namespace corvane
