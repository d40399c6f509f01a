/*
 * Identifies a drive's disc: its ID from the table of contents, and its track count by opening the
 * drive as an MCI cdaudio device under a temporary alias and asking it.
 */
#include "common/cd_id.h"

#include "common/helpers.h"
#include "platform/drives.h"
#include "platform/mci.h"

namespace corvane {

std::string GetCDID(const std::string& drive) {
  auto toc = platform::ReadDriveToc(drive);
  return toc ? platform::WindowsCdId(*toc) : std::string();
}

int GetCDTrackCount(const std::string& letter) {
  if (letter.empty()) return 0;
  char reply[64] = {};
  if (platform::mciSendString("open " + letter.substr(0, 1) + ": type cdaudio alias cdcount",
                              reply, sizeof reply) != 0)
    return 0;
  char count[64] = {};
  const uint32_t asked =
      platform::mciSendString("status cdcount number of tracks", count, sizeof count);
  platform::mciSendString("close cdcount", reply, sizeof reply);
  if (asked != 0) return 0;
  int tracks = 0;
  // Each character must be a digit: "12" gives 12, while any other character or a value above
  // 99999 gives 0.
  for (char c : CutAtNull(std::string(count, sizeof count))) {
    if (c < '0' || c > '9' || tracks > 9999) return 0;
    tracks = tracks * 10 + (c - '0');
  }
  return tracks;
}

}  // namespace corvane
