// The entry points of the shared library tovrnorm, through which a host that
// loads it at run time creates the control, and through which the control is
// entered in and removed from the registry.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "Normalizer/norm_control.h"
#include "Normalizer/registration.h"

namespace {

// The results of the registration entry points, as Windows numbers them.
constexpr int32_t kOk = 0;
constexpr int32_t kClassNotRegistered = static_cast<int32_t>(0x80040201);  // SELFREG_E_CLASS

}  // namespace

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

// Enters the control, served by this library file, in the registry.
Q_DECL_EXPORT int32_t DllRegisterServer() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname)
    return kClassNotRegistered;
  std::error_code ec;
  const std::filesystem::path library = std::filesystem::absolute(info.dli_fname, ec);
  return !ec && tovrnorm::RegisterControl(library.lexically_normal().string())
             ? kOk
             : kClassNotRegistered;
}

// Removes the control's entries from the registry.
Q_DECL_EXPORT int32_t DllUnregisterServer() {
  return tovrnorm::UnregisterControl() ? kOk : kClassNotRegistered;
}
}
