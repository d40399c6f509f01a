// The shared library tovrnorm, loaded as a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QObject>
#include <filesystem>
#include <string>

#include "platform/registry.h"

#include "support/test_env.h"
#include "support/wav_writer.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// The fixture adds nothing to TempEnv; the tests use its root and windows folders.
class LibraryTest : public TempEnv {};

}  // namespace

TEST_F(LibraryTest, CreatesTheControlByClassIdAndNormalizes) {
  // RTLD_LOCAL keeps the library's symbols out of the global scope, so every entry point has to be
  // found through dlsym, as a host finds it.
  void* lib = dlopen(TOVRNORM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto create = reinterpret_cast<QObject* (*)(const char*)>(dlsym(lib, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<int (*)()>(dlsym(lib, "DllCanUnloadNow"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(canUnload, nullptr);

  // An unknown name yields null and leaves no object alive, so unloading is still allowed.
  EXPECT_EQ(create("tovrNormalizer.Other"), nullptr);
  EXPECT_EQ(canUnload(), 1);
  QObject* byProgId = create("tovrNormalizer.NormControl");
  // The control can be created both by its program id and by its class id string.
  QObject* control = create("{88B50525-739E-11D6-9BCA-525400E4ADFF}");
  ASSERT_NE(control, nullptr);
  ASSERT_NE(byProgId, nullptr);
  delete byProgId;
  // While any created object lives, DllCanUnloadNow reports 0.
  EXPECT_EQ(canUnload(), 0);

  const std::string src = root() + "a.wav";
  // A peak of 16000 at 98 percent has the target 32112, so the gain of 2.007 turns 16000 into
  // 32112 and -16000 into -32112.
  writeWav(src, {16000, -16000});
  // The method is invoked by name through Qt's meta-object system, so the call fails unless
  // NormalizeWav is invokable with exactly these argument types.
  ASSERT_TRUE(QMetaObject::invokeMethod(control, "NormalizeWav", Qt::DirectConnection,
                                        Q_ARG(std::string, src), Q_ARG(std::string, src + "norm"),
                                        Q_ARG(qint16, 98)));
  EXPECT_EQ(readFile(src + "norm"), wavBytes(pcm16({32112, -32112})));
  delete control;
  // Deleting the last live object makes the library unloadable again.
  EXPECT_EQ(canUnload(), 1);
  dlclose(lib);
}

TEST_F(LibraryTest, RegistersTheControlAndRemovesItAgain) {
  using namespace platform;
  const std::string hive = windowsFolder() + "registry/HKLM.reg";
  // An unrelated key is written first, so the check after unregistering shows that only the
  // control's own keys are removed.
  auto other = regCreateKey(HKEY_CLASSES_ROOT, ".cda");
  ASSERT_TRUE(other && regSetValue(*other, "", regStringValue("cdafile")));

  void* lib = dlopen(TOVRNORM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto registerServer = reinterpret_cast<int32_t (*)()>(dlsym(lib, "DllRegisterServer"));
  auto unregisterServer = reinterpret_cast<int32_t (*)()>(dlsym(lib, "DllUnregisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(unregisterServer, nullptr);
  EXPECT_EQ(registerServer(), 0);

  // The server path is registered in canonical form, so the expected values use the canonical path
  // too.
  const std::string library = fs::canonical(TOVRNORM_LIBRARY).string();
  const std::string cls = "CLSID\\{88B50525-739E-11D6-9BCA-525400E4ADFF}";
  const std::string lib1 = "TypeLib\\{88B50517-739E-11D6-9BCA-525400E4ADFF}\\1.0";
  const std::string iface = "Interface\\{88B50524-739E-11D6-9BCA-525400E4ADFF}";
  const std::string events = "Interface\\{88B50526-739E-11D6-9BCA-525400E4ADFF}";
  struct Case {
    std::string key, name, value;
  } cases[] = {
      {"tovrNormalizer.NormControl", "", "tovrNormalizer.NormControl"},
      {"tovrNormalizer.NormControl\\Clsid", "", "{88B50525-739E-11D6-9BCA-525400E4ADFF}"},
      {cls, "", "tovrNormalizer.NormControl"},
      {cls + "\\InprocServer32", "", library},
      {cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {cls + "\\ProgID", "", "tovrNormalizer.NormControl"},
      {cls + "\\TypeLib", "", "{88B50517-739E-11D6-9BCA-525400E4ADFF}"},
      {cls + "\\MiscStatus\\1", "", "131473"},
      {cls + "\\ToolboxBitmap32", "", library + ", 30000"},
      {lib1, "", "Quillmoor Software Normalizer Control"},
      {lib1 + "\\409\\win32", "", library},
      {iface, "", "_NormControl"},
      {iface + "\\TypeLib", "Version", "1.0"},
      {events, "", "__NormControl"},
      {events + "\\ProxyStubClsid32", "", "{00020424-0000-0000-C000-000000000046}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.name);
    auto key = regOpenKey(HKEY_CLASSES_ROOT, c.key, RegAccess::Read);
    auto read = key ? regQueryValue(*key, c.name) : std::nullopt;
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, REG_SZ);
    // REG_SZ data includes its terminating NUL, so the expected value has one appended.
    EXPECT_EQ(read->data, c.value + '\0');
  }
  // The Control key carries no value; only its existence is checked.
  EXPECT_TRUE(regOpenKey(HKEY_CLASSES_ROOT, cls + "\\Control", RegAccess::Read));

  EXPECT_EQ(unregisterServer(), 0);
  const std::string left = readFile(hive);
  // The whole hive file is searched as text for any trace of the ids or the program name.
  EXPECT_EQ(left.find("88B505"), std::string::npos) << left;
  EXPECT_EQ(left.find("tovrNormalizer"), std::string::npos) << left;
  EXPECT_NE(left.find("cdafile"), std::string::npos);
  EXPECT_EQ(unregisterServer(), 0);  // nothing left to remove is no failure

  // A registry that cannot be written: the control is not entered.
  fs::remove_all(windowsFolder() + "registry");
  // A plain file where the registry folder belongs makes the hive unwritable, so registering has
  // to report a non-zero status.
  writeFile(windowsFolder() + "registry", "not a folder");
  EXPECT_NE(registerServer(), 0);
  dlclose(lib);
}
