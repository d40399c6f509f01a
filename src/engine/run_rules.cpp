#include "engine/run_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/helpers.h"
#include "engine/handover.h"
#include "platform/textfile.h"

namespace corvane {

ProgressWidths progressWidths(int fullWidth, double fraction, int jobCount, int stagesPerJob,
                              int jobIndex, int encodesDone) {
  // std::nearbyint rounds halves to even in the default rounding mode.
  ProgressWidths w;
  w.item = static_cast<int>(std::nearbyint(fullWidth * fraction));
  const int parts = static_cast<int16_t>(jobCount * stagesPerJob);
  if (parts > 0)
    w.total = static_cast<int>(std::nearbyint(static_cast<double>(fullWidth) / parts *
                                                  (jobIndex + encodesDone) +
                                              static_cast<double>(w.item) / parts));
  return w;
}

int trackFromPath(const std::string& path) {
  std::string digits;
  for (size_t i = 1; i < path.size() && digits.size() < 2; ++i)
    if (path[i] >= '0' && path[i] <= '9') digits += path[i];
  return digits.size() == 2 ? std::atoi(digits.c_str()) : 0;
}

std::string freeRipName(const std::string& stem, const std::string& outputExt) {
  auto taken = [&](const std::string& name) {
    return FileExists(name + ".wav") || FileExists(name + outputExt);
  };
  if (!taken(stem)) return stem;
  for (int n = 1;; ++n) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "Tmp%02d", n);
    if (!taken(stem + suffix)) return stem + suffix;
  }
}

std::string elapsedText(int64_t ms) {
  const int64_t seconds = ms < 0 ? 0 : ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

double leadingNumber(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  size_t end = i;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  return std::atof(text.substr(i, end - i).c_str());
}

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         platform::equalsNoCase(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

std::string sourceFileName(const std::string& source) {
  const size_t slash = source.find_last_of("\\/");
  return slash == std::string::npos ? source : source.substr(slash + 1);
}

void saveHandOver(const std::vector<std::string>& lines) {
  const std::string file = HandOverFile();
  platform::FileLock lock(file);
  if (lock.locked()) platform::writeTextFile(file, lines);
}

}  // namespace corvane
