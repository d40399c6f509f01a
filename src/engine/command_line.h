// What a start of corvane makes of its arguments.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct StartPlan {
  // "-newinst-" and a drive number (digits only): an extra instance for that
  // CD drive.
  bool newInstance = false;
  std::string instanceNumber;  // the number's text, trimmed
  // The lines that go into the hand-over file, one path each.
  std::vector<std::string> handOver;
  // The arguments that name a file relative to the current folder when that
  // folder cannot be found (it was removed), each with the reason: they
  // name no file, and go nowhere.
  std::vector<std::pair<std::string, std::string>> unresolved;
};

// Reads the arguments after the program's name. When the first begins with
// "-newinst-" (exactly so) and the rest of the arguments, trimmed, is digits
// only, the start is an extra instance of that number. Otherwise each
// argument is one path ("-newinst-1.wav" among them): a CD device or a
// whole disc ("/dev/sr0", "cdda://sr0") becomes its drive's root ("E:\"), a
// track as the desktop names it ("cdda://sr0/Track%205.wav") that track
// ("E:\Track05.cda", see platform::DrivePathForDevice), and any other
// argument becomes its sourcePath: absolute against the current folder, since
// another process reads it, or unresolved when that folder cannot be found.
StartPlan planStart(const std::vector<std::string>& args);

// A source path as a job takes it: a drive path ("E:", "E:\Track01.cda",
// see platform::IsDrivePath) stays as it is, and any other path ("5:00 am.wav"
// among them) is made absolute against the current folder, so that it names
// the same file in any process and can never be read as a switch of the
// program it is given to. The bytes of the path are kept as they are. A
// relative path when the current folder cannot be found (it was removed) is
// made absolute against no other: "", with `error`, when given, telling why
// (an errno value; 0 otherwise).
std::string absoluteSource(const std::string& path, int* error = nullptr);

// A handed-over source as a job takes it: a drive path ("E:\", "E:\Track01.cda")
// without the blanks around it, any other path exactly as given, blanks and
// all, made absolute (absoluteSource): a file's name may begin or end with a
// blank, and without it the path would name another file. "" for a text of
// blanks only, and "" with `error` as absoluteSource gives it.
std::string sourcePath(const std::string& text, int* error = nullptr);

}  // namespace corvane
