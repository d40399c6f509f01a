// The shared library tovrnorm, loaded as a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QObject>
#include <string>

#include "support/test_env.h"
#include "support/wav_writer.h"

using namespace testsupport;

namespace {

class LibraryTest : public TempEnv {};

}  // namespace

TEST_F(LibraryTest, CreatesTheControlByClassIdAndNormalizes) {
  void* lib = dlopen(TOVRNORM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto create = reinterpret_cast<QObject* (*)(const char*)>(dlsym(lib, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<int (*)()>(dlsym(lib, "DllCanUnloadNow"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(canUnload, nullptr);

  EXPECT_EQ(create("tovrNormalizer.Other"), nullptr);
  EXPECT_EQ(canUnload(), 1);
  QObject* byProgId = create("tovrNormalizer.NormControl");
  QObject* control = create("{88B50525-739E-11D6-9BCA-525400E4ADFF}");
  ASSERT_NE(control, nullptr);
  ASSERT_NE(byProgId, nullptr);
  delete byProgId;
  EXPECT_EQ(canUnload(), 0);

  const std::string src = root() + "a.wav";
  writeWav(src, {16000, -16000});
  ASSERT_TRUE(QMetaObject::invokeMethod(control, "NormalizeWav", Qt::DirectConnection,
                                        Q_ARG(std::string, src), Q_ARG(std::string, src + "norm"),
                                        Q_ARG(qint16, 98)));
  EXPECT_EQ(readFile(src + "norm"), wavBytes(pcm16({32112, -32112})));
  delete control;
  EXPECT_EQ(canUnload(), 1);
  dlclose(lib);
}
