#include "common/handover.h"

#include <gtest/gtest.h>

#include "common/state.h"
#include "support/test_env.h"

using testsupport::writeFile;

namespace {

class HandOverTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    corvane::resetState();
    corvane::app().AppFolder = appFolder();
  }
  void TearDown() override {
    corvane::resetState();
    TempEnv::TearDown();
  }
};

TEST_F(HandOverTest, EachLineIsAPathAsItsBytes) {
  // Files named in UTF-8 and in Latin-1.
  const std::string utf8 = root() + "Mot\xC3\xB6rhead.wav", latin = root() + "caf\xE9.wav",
                    named = root() + "Caf\xC3\xA9.wav";
  for (const std::string& path : {utf8, latin, named}) writeFile(path, "");
  writeFile(corvane::HandOverFile(),
            utf8 + "\r\n" + latin + "\r\n" +
                // Latin-1 bytes of a name that exists in UTF-8 only: the
                // Windows-1252 reading is taken.
                root() + "Caf\xE9.wav\r\n" +
                // Neither exists: the bytes stay.
                root() + "gone\xE9.wav\r\n");
  EXPECT_EQ(corvane::takeHandOver(),
            (std::vector<std::string>{utf8, latin, named, root() + "gone\xE9.wav"}));
}

}  // namespace
