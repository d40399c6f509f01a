/*
 * Implements the small run rules that need no window: progress widths, track numbers, free file
 * names, output placement and text helpers. The two name searches share freeStem and differ only
 * in what counts as a taken name. freeRipName treats a name as taken when either the WAV or the
 * output exists. freeOutputStem looks at the link itself and lets `own` through. placeOutput
 * relies on freeOutputStem when the wanted name is claimed during the rename.
 */
#include "engine/run_rules.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/helpers.h"
#include "platform/atomic_file.h"
#include "platform/fileops.h"
#include "platform/textfile.h"

namespace corvane {

ProgressWidths progressWidths(int fullWidth, double fraction, int jobCount, int stagesPerJob,
                              int jobIndex, int encodesDone) {
  // std::nearbyint rounds halves to even in the default rounding mode.
  ProgressWidths w;
  w.item = static_cast<int>(std::nearbyint(fullWidth * fraction));
  const int parts = static_cast<int16_t>(jobCount * stagesPerJob);
  // With no parts the total bar stays 0 rather than dividing by zero. Example: width 400, fraction
  // 0.5, 4 jobs of 1 stage, jobIndex 1: item 200, total 400/4×1 + 200/4 = 150.
  if (parts > 0)
    w.total = static_cast<int>(std::nearbyint(static_cast<double>(fullWidth) / parts *
                                                  (jobIndex + encodesDone) +
                                              static_cast<double>(w.item) / parts));
  return w;
}

int trackFromPath(const std::string& path) {
  std::string digits;
  // The digits need not be adjacent: any two digits after the first character are joined, so
  // "E:\T1a2" gives 12.
  for (size_t i = 1; i < path.size() && digits.size() < 2; ++i)
    if (path[i] >= '0' && path[i] <= '9') digits += path[i];
  return digits.size() == 2 ? std::atoi(digits.c_str()) : 0;
}

namespace {

// `stem`, or the first of stem + "Tmp01", "Tmp02" ... that `taken` does not
// refuse.
template <typename Taken>
std::string freeStem(const std::string& stem, Taken taken) {
  if (!taken(stem)) return stem;
  // The loop has no cap and ends only at a name `taken` accepts; from 100 on, %02d prints three
  // digits.
  for (int n = 1;; ++n) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "Tmp%02d", n);
    if (!taken(stem + suffix)) return stem + suffix;
  }
}

bool exists(const std::string& path) {
  std::error_code ec;
  // A dangling link counts as taken, since the link itself is checked and not what it leads to.
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::string freeRipName(const std::string& stem, const std::string& outputExt) {
  return freeStem(stem, [&](const std::string& name) {
    return FileExists(name + ".wav") || FileExists(name + outputExt);
  });
}

std::string freeOutputStem(const std::string& stem, const std::string& ext,
                           const std::string& own) {
  return freeStem(stem, [&](const std::string& name) {
    const std::string path = name + ext;
    return path != own && exists(path);
  });
}

std::string placeOutput(const std::string& temp, const std::string& wanted,
                        const std::string& stem, const std::string& ext,
                        const std::string& own) {
  // If the sync fails, nothing is renamed, so `temp` stays for the caller.
  if (!platform::syncFile(temp)) return {};
  std::string target = wanted;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Only `own` may be overwritten, so only here is a replacing rename used.
    if (target == own) {
      std::error_code ec;
      std::filesystem::rename(temp, target, ec);
      return ec ? std::string() : target;
    }
    const int error = platform::renameWithoutReplacing(temp, target);
    if (error == 0) return target;
    // Any error other than EEXIST ends the placing. A name taken meanwhile leads to the next free
    // stem, and the 100 attempts bound the retries.
    if (error != EEXIST) return {};
    target = freeOutputStem(stem, ext, own) + ext;
  }
  return {};
}

std::string elapsedText(int64_t ms) {
  // Negative spans show as 0:00:00. Example: 3725000 ms is 3725 s, which gives "1:02:05".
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
  // An empty span makes atof read "", giving 0. "1.2.3" reads as 1.2.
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

}  // namespace corvane
