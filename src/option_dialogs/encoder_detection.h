// What the encoder settings dialog finds out when it is loaded: which edition
// of the MPEG Layer-3 codec the ACM control offers, and which LAME version
// the installed lame is.
#pragma once

#include <string>

namespace platform {
class AcmControl;
}

namespace corvane {

// The codec the probe found among the ACM drivers.
struct CodecProbe {
  bool found = false;
  int driverIndex = 0;        // the driver used, counted from 1
  bool lowRatesOnly = false;  // the edition limited to low rates
  std::string rowText;        // the encoder list's row: the driver's name, and
                              // "  (Low Rates only)" for that edition
};

// Walks the drivers once: a driver whose name holds "Fraunhofer" (this
// letter case) is the full-rate edition when the first format of its second
// format tag does not hold "56", else the low-rate edition. The first
// full-rate driver ends the walk; without one, the last low-rate driver is
// used.
CodecProbe ProbeCodec(platform::AcmControl& acm);

// The first line that `program --version` writes, run with LC_ALL=C; "" when
// it cannot be started or has not ended within `limitMs` or before the
// program began to end (events run meanwhile on the interface thread).
std::string VersionLine(const std::string& program, int limitMs = 5000);

// The text of the LAME row of the encoder list for an installed lame, at
// `program`: "L.A.M.E. EXE Encoder (lame)", with " / 3.100" when its version
// line names its version.
std::string LameRowText(const std::string& program);

}  // namespace corvane
