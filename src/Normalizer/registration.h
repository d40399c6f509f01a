// The control's entries in HKEY_CLASSES_ROOT, through which hosts find it:
// its programmatic name, its class, its two interfaces and its type library.
#pragma once

#include <string>

namespace tovrnorm {

// Enters the control as served by the library at `libraryPath` (an absolute
// path). True when every entry was written; on false none of them is left.
bool RegisterControl(const std::string& libraryPath);

// Removes every key that RegisterControl makes. True when none of them is
// left (also when there was none to begin with).
bool UnregisterControl();

}  // namespace tovrnorm
