// CUE sheets of disc images through the suite's table-of-contents reader: a
// sheet gives no table, or one a disc can have (tracks in rising order from
// the start of the program area, each at least one sector long, a lead-out
// within the longest disc). The image is read from the file that the sheet
// names, as its type says, and a sheet whose file is missing, or whose tracks
// lie in more than one file, says so; any other fault is of the file's type
// or its sound. Every track's first sector reads. The CD extraction control
// opens a refused table as such (3), never as a disc, and tells the lengths
// of a table it opened without overflow; the CD audio device of the MCI
// interpreter answers for it in range. The sheet names BIN files of the
// scratch folder only: a sheet with "/" on a FILE line is not read. A FILE
// line that names nothing, or the scratch folder's FIFO, is a fault at once.
// libcdio is given a copy of the sheet as it was read and the file as it was
// opened (a sheet without a FILE line, the file named as the sheet with "bin"
// for its "cue"), never their paths.
// Besides BIN files, the scratch folder holds a WAV file of CD sound with
// chunks around its data, one of mono sound, and FLAC bytes.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/cdextract.h"
#include "platform/drives.h"
#include "platform/mci.h"

using fuzzsupport::check;
using fuzzsupport::shown;

// libcdio's CUE driver does not free the copy it makes of a FILE name when it
// gives up a sheet whose file cannot be opened; that leak is its own. (Its
// frames have no frame pointers, so the library is named, not the function.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libcdio.so\n"; }

namespace {

// A sheet that names a file outside the scratch folder: any line that holds
// FILE (in any case) and a "/".
bool namesFileElsewhere(const std::string& sheet) {
  size_t start = 0;
  while (start < sheet.size()) {
    size_t end = sheet.find_first_of("\r\n", start);
    if (end == std::string::npos) end = sheet.size();
    std::string line = sheet.substr(start, end - start);
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (line.find("FILE") != std::string::npos && line.find('/') != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

std::string mci(const std::string& command) {
  char reply[128] = {};
  if (platform::mciSendString(command, reply, sizeof reply) != 0) return "";
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& scratch = fuzzsupport::scratch();
  // BIN files the sheets may name: 300 sectors, a part of one, none.
  fuzzsupport::writeBytes(scratch + "disc.bin", std::string(300 * 2352, '\x11'));
  fuzzsupport::writeBytes(scratch + "part.bin", std::string(1000, '\x22'));
  fuzzsupport::writeBytes(scratch + "empty.bin", "");
  const auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const auto wave = [&](uint16_t channels, const std::string& data) {
    const uint16_t align = static_cast<uint16_t>(channels * 2);
    const std::string fmt = std::string{1, 0, static_cast<char>(channels), 0} + le32(44100) +
                            le32(44100u * align) + std::string{static_cast<char>(align), 0, 16, 0};
    const std::string chunks = "fmt " + le32(16) + fmt + "LIST" + le32(3000) +
                               std::string(3000, 'x') + "data" + le32(static_cast<uint32_t>(data.size())) +
                               data + "id3 " + le32(2500) + std::string(2500, 'y');
    return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
  };
  fuzzsupport::writeBytes(scratch + "disc.wav", wave(2, std::string(300 * 2352, '\x33')));
  fuzzsupport::writeBytes(scratch + "mono.wav", wave(1, std::string(300 * 2352, '\x44')));
  fuzzsupport::writeBytes(scratch + "disc.flac", "fLaC" + std::string(300 * 2352, '\x55'));
  ::mkfifo((scratch + "fifo.bin").c_str(), 0600);
  setenv("CORVANE_DRIVES", ("E:=" + scratch + "disc.cue").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sheet(reinterpret_cast<const char*>(data), size);
  if (namesFileElsewhere(sheet)) return 0;
  const std::string cue = fuzzsupport::scratch() + "disc.cue";
  fuzzsupport::writeBytes(cue, sheet);

  bool refused = false;
  std::string fault;
  const std::optional<platform::Toc> toc =
      platform::ReadToc(platform::OpenDisc(cue, &fault), &refused);
  check(!(toc && refused), "a table that is read is not refused");
  const std::vector<std::string> files = platform::ImageDataFiles(cue);
  const std::string named = files.empty() ? "" : files.front();
  std::error_code ec;
  const bool oneFile = std::all_of(files.begin(), files.end(), [&](const std::string& file) {
    std::error_code unknown;
    return file == named || std::filesystem::equivalent(file, named, unknown);
  });
  const bool fileThere = oneFile && (named.empty() || std::filesystem::is_regular_file(named, ec));
  check(fileThere || !fault.empty(),
        "a sheet says so when the file it names is no file there, or it names more files",
        shown(sheet));
  check(!fileThere || fault.empty() || fault.find(": its FILE line gives ") != std::string::npos ||
            fault.find(": its FILE line says WAVE, and it is no WAV file.") != std::string::npos ||
            fault.find(": its sound is ") != std::string::npos,
        "any other fault is of the file's type or its sound", shown(sheet) + "\n" + shown(fault));
  check(!toc || fault.empty(), "a table that is read has no fault");
  if (toc && !named.empty()) {
    const std::uintmax_t bytes = std::filesystem::file_size(named, ec);
    check(!ec && toc->leadOut <= static_cast<int32_t>((bytes + 2351) / 2352),
          "the table is read from the file that the sheet names", shown(sheet));
  }
  int audio = 0;
  if (toc) {
    check(toc->trackCount() > 0, "a table read has tracks");
    int32_t previous = -1;
    for (int i = 0; i < toc->trackCount(); ++i) {
      const platform::TocTrack& t = toc->tracks[static_cast<size_t>(i)];
      check(t.start > previous, "tracks start in rising order from sector 0", shown(sheet));
      check(toc->sectors(i) > 0, "every track is a sector long or longer", shown(sheet));
      previous = t.start;
      if (t.audio) ++audio;
    }
    check(toc->leadOut > previous && toc->leadOut <= CDIO_CD_MAX_SECTORS,
          "the lead-out follows the last track within the longest disc", shown(sheet));
    check(!platform::WindowsCdId(*toc).empty(), "a table read has a CD ID");
    const platform::CdioHandle disc = platform::OpenDisc(cue);
    std::vector<char> sector(2352);
    for (const platform::TocTrack& t : toc->tracks)
      check(platform::ReadAudioSectors(disc, sector.data(), t.start, 1) == 1,
            "every track's first sector reads", shown(sheet));
  }

  platform::CdExtract cd;
  const int16_t opened = cd.OpenDevice(1);
  check(opened == (toc                ? 0
                   : !fault.empty()   ? platform::CdExtract::kNoImageFile
                   : refused          ? platform::CdExtract::kBadToc
                                      : platform::CdExtract::kEmptyDrive),
        "the control opens the disc as the reader reads its table", std::to_string(opened));
  check(cd.OpenError() == fault, "the control tells the sheet's fault", cd.OpenError());
  check(cd.GetTrackCount() == (toc ? toc->trackCount() : 0), "the control counts the table's tracks");
  for (int16_t t = 0; t <= cd.GetTrackCount() + 1; ++t) {
    const int32_t ms = cd.GetTrackLength(t);
    const bool track = t >= 1 && t <= cd.GetTrackCount();
    check(track ? ms == static_cast<int32_t>(int64_t{toc->sectors(t - 1)} * 1000 / 75) : ms == 0,
          "a track's length is its sectors in milliseconds", std::to_string(t));
  }
  check(static_cast<int>(platform::AudioTrackFiles("E:").size()) == audio,
        "the drive lists the table's audio tracks");

  const bool mciOpened = platform::mciSendString("open E: type cdaudio alias cd", nullptr, 0) == 0;
  check(mciOpened == toc.has_value(), "the MCI device opens a disc whose table is read");
  if (toc) {
    const std::string count = mci("status cd number of tracks");
    check(count == std::to_string(toc->trackCount()), "the MCI device counts the table's tracks",
          count);
    for (int t = toc->firstTrack; t < toc->firstTrack + toc->trackCount(); ++t)
      check(!mci("status cd length track " + std::to_string(t)).empty(),
            "the MCI device tells every track's length");
    check(!mci("status cd length").empty(), "the MCI device tells the disc's length");
  }
  mci("close cd");
  return 0;
}
