// The start of corvane.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// The start routine, with the arguments after the program's name. An extra
// instance ("-newinst-" and a drive number) starts at once, unless one for
// that drive runs already (which comes to the front). Any other start
// first appends its paths to the hand-over file; when another instance runs,
// that instance is brought to the front (and collects the paths) and this
// start ends. Otherwise the main window opens and the program runs until it
// closes. Returns the process's exit status.
int Main(const std::vector<std::string>& args);

// The running-instance key of the extra instance for drive `number`: one
// such instance runs at a time, and a second start for the drive brings it
// to the front.
std::string ExtraInstanceKey(const std::string& number);

// This instance has begun to end: it gives up its claim at once, so that a
// start from now on becomes the running instance rather than one that ends
// with it. The first instance's start takes its own paths, rather than
// handing them to a program on its way out; an extra instance's start opens
// its drive. An ending extra instance removes its folder only while no new
// instance for its drive uses it.
void InstanceEnding();

// Shows and prepares the main window and starts its first collector pass,
// 500 ms later. While this process is the running instance, every later
// start that brings it to the front also makes it collect again.
void ShowMainWindow();

}  // namespace corvane
