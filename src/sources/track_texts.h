// The texts the source dialog shows for tracks and times.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// A track's length in minutes: milliseconds / 60,000, rounded to four decimals.
double TrackMinutes(int64_t milliseconds);

// The "Track Time" column: minutes with at least two digits before the point
// and two after ("03.51").
std::string TrackTimeText(double minutes);

// The "Un-compressed size" column: 10.09 MB (of 1,048,576 bytes) a minute,
// with at least two digits before the point and one after, then two blanks
// and "MB" ("35.4  MB").
std::string TrackSizeText(double minutes);

// A playing time as "mm:ss"; from 100 minutes on the minutes take three
// digits or more ("100:00").
std::string MSToTimeStr(int64_t milliseconds);

// A number as at least two digits ("05").
std::string TwoDigits(int n);

}  // namespace corvane
