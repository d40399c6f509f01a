// The entry points of the shared library tovrnorm, through which a host that
// loads it at run time creates the control.
#include <cstring>

#include "Normalizer/norm_control.h"

extern "C" {

// A new NormControl when `classId` is the control's class id or programmatic
// name; nullptr for anything else. The caller owns the control.
Q_DECL_EXPORT QObject* DllGetClassObject(const char* classId) {
  if (!classId) return nullptr;
  if (std::strcmp(classId, tovrnorm::kNormControlClassId) != 0 &&
      std::strcmp(classId, tovrnorm::kNormControlProgId) != 0)
    return nullptr;
  return new tovrnorm::NormControl;
}

// 1 when no control made by this library is alive, so it may be unloaded.
Q_DECL_EXPORT int DllCanUnloadNow() { return tovrnorm::NormControl::LiveCount() == 0 ? 1 : 0; }
}
