// A disc that cannot be opened is told the same way wherever its tracks are
// asked for: in the CD panel ("CD to Encode") and when its drive root is
// handed over (`corvane 'E:\'`). An empty drive is no failure and is not told.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/drives.h"
#include "source_fixture.h"

using namespace corvane;
using platform::Answer;

TEST_F(SourceTest, ADiscThatCannotBeOpenedIsToldWhereverItsTracksAreAskedFor) {
  struct Case {
    const char* what;
    bool handedOver;   // else the CD panel
    bool binCutShort;  // else the tray is open
  };
  const Case cases[] = {
      {"CD panel, track past the BIN file", false, true},
      {"hand-over, track past the BIN file", true, true},
      {"CD panel, empty drive", false, false},
      {"hand-over, empty drive", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    discs({{100, 100, 100}});
    // The third track starts at sector 200, past the end of the BIN file.
    if (c.binCutShort)
      std::filesystem::resize_file(images[0].binPath, 150 * testsupport::kSectorBytes);
    else
      platform::EjectDevice(images[0].cuePath);
    if (c.binCutShort) prompter->answerBox(Answer::OK);
    if (c.handedOver) {
      handOver("E:\\\r\n");
      window().collectIt();
    } else {
      openCdPanel();
      EXPECT_EQ(dialog().ListView1->topLevelItemCount(), 0);
    }
    if (c.binCutShort) {
      ASSERT_EQ(prompter->boxes().size(), 1u);
      EXPECT_EQ(prompter->boxes()[0].text, "Cannot Open CD\r\nErrorCode=3");
      EXPECT_EQ(prompter->boxes()[0].title, "Corvane");
      EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Critical);
    } else {
      EXPECT_TRUE(prompter->boxes().empty());
      platform::LoadDevice(images[0].cuePath);
    }
    EXPECT_EQ(window().cmbPath[0]->count(), 0) << "no job";
  }
}
