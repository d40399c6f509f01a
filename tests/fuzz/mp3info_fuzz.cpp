// The MPEG scan on any file: it finds a header or not, and what it finds
// decodes into texts and a playing time that can be shown.
#include <cmath>

#include "common/state.h"
#include "fuzz_support.h"
#include "tagging/mp3info.h"

using namespace corvane;
using fuzzsupport::check;
using fuzzsupport::shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzsupport::scratch() + "song.mp3";
  fuzzsupport::writeBytes(path, file);
  resetState();
  GetMP3Info(path);
  const Mp3State& m = mp3();
  if (!m.Mp3BitRateText.empty()) {
    check(!m.Mp3SampleRateText.empty() && !m.Mp3ModeText.empty(),
          "a header found is decoded whole", shown(file));
    check(std::isfinite(m.Mp3Duration), "the playing time is a number", shown(file));
    FormatDuration(m.Mp3Duration);
  }
  if (size >= 4) IsValidFrameHeader(data);
  return 0;
}
