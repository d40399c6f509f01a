/*
 * Checks the conversion between UTF-8 and Windows-1252 in both directions, and isValidUtf8.
 */
#include "platform/textfile.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Codepage, RoundTripsAndReplacesWhatItCannotHold) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  } cases[] = {
      {"plain", "plain"},
      {"Caf\xC3\xA9", "Caf\xE9"},
      {"\xE2\x82\xAC 5", "\x80 5"},                 // euro sign
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},  // curly quotes
      {"\xE6\x97\xA5", "?"},                        // a CJK character
      {"\xF0\x9F\x8E\xB5", "?"},                    // outside the basic plane
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toWindows1252(c.utf8), c.cp1252) << c.utf8;
    // A character Windows-1252 cannot hold becomes "?", which cannot give back the original, so
    // only the other cases are round-tripped.
    if (c.cp1252 != "?") {
      EXPECT_EQ(fromWindows1252(c.cp1252), c.utf8);
    }
  }
}

TEST(Codepage, TellsUtf8FromOtherBytes) {
  EXPECT_TRUE(isValidUtf8("Caf\xC3\xA9"));
  // A lone 0xE9 is é in Windows-1252 but an unfinished UTF-8 sequence.
  EXPECT_FALSE(isValidUtf8("Caf\xE9"));
  EXPECT_FALSE(isValidUtf8("\xC0\x80"));  // overlong NUL
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // a surrogate
}
