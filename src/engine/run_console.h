// Where the run meets the console encoders (lame, oggenc), which live beside
// their runners. Until those join this branch, a run whose encoder is a
// console encoder reports that the encoder cannot be started.
#pragma once

#include <string>

namespace corvane {

// The console branch of the encode of one job; lameEnd follows.
void consoleEncode(const std::string& source) __attribute__((weak));
// A stop request for the running console encoder.
void StopConsoleEncoder() __attribute__((weak));

// Starts the console encode of `source`; without the console encoders, ends
// the job as failed.
void encodeWithConsole(const std::string& source);

}  // namespace corvane
