/*
 * Finds the Fraunhofer MPEG Layer-3 codec among the ACM control's drivers, and labels the LAME row
 * from the first line of a `--version` run. ProbeCodec leaves the control on the last Fraunhofer
 * driver it examined, with format tag 2 set.
 */
#include "option_dialogs/encoder_detection.h"

#include "option_dialogs/encoder_switches.h"
#include "platform/acm.h"
#include "platform/console.h"

namespace corvane {

CodecProbe ProbeCodec(platform::AcmControl& acm) {
  CodecProbe probe;
  int lowIndex = 0;
  const int drivers = acm.GetNumACMs();
  // Drivers count from 1 to GetNumACMs; a count of 0 or less makes no pass and leaves found false.
  for (int i = 1; i <= drivers; ++i) {
    if (acm.GetNameACM(i).find("Fraunhofer") == std::string::npos) continue;
    acm.SelectACMDriver(i);
    acm.SetFormatTags(2);
    probe.found = true;
    if (acm.GetFormat(1).find("56") == std::string::npos) {
      probe.driverIndex = i;
      probe.rowText = acm.GetNameACM(i);
      return probe;
    }
    lowIndex = i;
  }
  if (probe.found) {
    probe.driverIndex = lowIndex;
    probe.lowRatesOnly = true;
    probe.rowText = acm.GetNameACM(lowIndex) + "  (Low Rates only)";
  }
  return probe;
}

std::string VersionLine(const std::string& program, int limitMs) {
  platform::Console console;
  if (!console.start(program, {"--version"}, {{{"LC_ALL", "C"}}, {}})) return std::string();
  // A bounded wait that lets no event in: the dialog is being built, and
  // nothing of the program may run meanwhile.
  if (!console.waitForFinished(limitMs)) {
    console.kill();
    // After the kill, the unbounded wait collects the ended process before the empty text is
    // returned.
    console.waitForFinished(-1);
    return std::string();
  }
  const std::string output = console.result().output;
  // Output that has no CR or LF is returned whole.
  return output.substr(0, output.find_first_of("\r\n"));
}

std::string LameRowText(const std::string& program) {
  return "L.A.M.E. EXE Encoder (lame)" + LameVersionSuffix(VersionLine(program));
}

}  // namespace corvane
