// The texts of the track list's time and size columns and of playing times.
#include <gtest/gtest.h>

#include "sources/track_texts.h"

using namespace corvane;

TEST(TrackTexts, TimeAndSizeColumns) {
  struct Case {
    int64_t ms;
    const char* time;
    const char* size;
  };
  // 210500 ms is 3.5083 minutes, shown to two decimals as "03.51". The size goes about 10.09 MB a
  // minute, so 3.0 minutes gives 30.3 MB. 100 minutes widens the time to three digits and the size
  // to four.
  for (const Case& c : {Case{210500, "03.51", "35.4  MB"}, Case{180000, "03.00", "30.3  MB"},
                        Case{0, "00.00", "00.0  MB"}, Case{4500, "00.08", "00.8  MB"},
                        Case{6000000, "100.00", "1009.0  MB"}}) {
    const double minutes = TrackMinutes(c.ms);
    EXPECT_EQ(TrackTimeText(minutes), c.time) << c.ms;
    EXPECT_EQ(TrackSizeText(minutes), c.size) << c.ms;
  }
  // The exact double check holds only because TrackMinutes rounds to four decimals (210500 / 60000
  // is 3.50833...).
  EXPECT_DOUBLE_EQ(TrackMinutes(210500), 3.5083);
}

TEST(TrackTexts, PlayingTimes) {
  struct Case {
    int64_t ms;
    const char* text;
  };
  // Playing times truncate to whole seconds (999 gives "00:00", 83999 gives "01:23"), and minutes
  // grow past two digits without wrapping.
  for (const Case& c : {Case{0, "00:00"}, Case{999, "00:00"}, Case{59999, "00:59"},
                        Case{60000, "01:00"}, Case{83999, "01:23"}, Case{5999400, "99:59"},
                        Case{6000000, "100:00"}, Case{60000000, "1000:00"}})
    EXPECT_EQ(MSToTimeStr(c.ms), c.text) << c.ms;
}
