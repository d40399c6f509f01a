// Chooses a console encoder in the shared state, as the encoder settings
// dialog would, for tests and benchmarks that run encodes.
#pragma once

#include <string>

namespace testsupport {

// `lame` (ogg false) or `oggenc` (ogg true) with the given option text.
void useConsoleEncoder(bool ogg, const std::string& options);

}  // namespace testsupport
