#include "sources/track_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane {
namespace {

double roundTo4(double value) { return std::round(value * 10000.0) / 10000.0; }

// A non-negative number of `units` (10^-scale each), rounded half up to
// `decimals` places and written with at least two digits before the point.
std::string fixed(long long units, int scale, int decimals) {
  long long step = 1;
  for (int i = decimals; i < scale; ++i) step *= 10;
  const long long rounded = (units + step / 2) / step;
  long long one = 1;
  for (int i = 0; i < decimals; ++i) one *= 10;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld.%0*lld", rounded / one, decimals, rounded % one);
  return text;
}

// Minutes as ten-thousandths, as TrackMinutes rounded them.
long long tenThousandths(double minutes) { return std::llround(std::max(0.0, minutes) * 10000.0); }

}  // namespace

double TrackMinutes(int64_t milliseconds) {
  return roundTo4(static_cast<double>(milliseconds) / 60000.0);
}

std::string TrackTimeText(double minutes) { return fixed(tenThousandths(minutes), 4, 2); }

std::string TrackSizeText(double minutes) {
  // 10.09 MB a minute: hundredths times ten-thousandths are millionths.
  return fixed(tenThousandths(minutes) * 1009, 6, 1) + "  MB";
}

std::string MSToTimeStr(int64_t milliseconds) {
  const double seconds = roundTo4(static_cast<double>(milliseconds) / 1000.0);
  const int64_t minutes = static_cast<int64_t>(std::floor(seconds / 60.0));
  const int64_t rest = static_cast<int64_t>(std::floor(seconds - static_cast<double>(minutes) * 60.0));
  char text[48];
  std::snprintf(text, sizeof text, minutes > 99 ? "%03lld:%02lld" : "%02lld:%02lld",
                static_cast<long long>(minutes), static_cast<long long>(rest));
  return text;
}

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace corvane
