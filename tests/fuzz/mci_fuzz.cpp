// The MCI interpreter on a disc image: any list of commands (one a line) runs;
// each answers 0 or an error that has a text, and a reply is cut to the
// caller's buffer, ended by a NUL, and never written past it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "platform/mci.h"
#include "support/cd_image.h"

using fuzzsupport::check;
using fuzzsupport::shown;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Three short audio tracks, played to nowhere as fast as they can be read.
  auto disc = testsupport::WriteCdImage(fuzzsupport::scratch() + "disc", "disc", {150, 300, 75});
  testsupport::SetDrives({{"E:", disc.cuePath}, {"F:", fuzzsupport::scratch() + "missing.cue"}});
  setenv("CORVANE_AUDIO_OUT", "file:/dev/null", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int length = in.ConsumeIntegralInRange(0, 80);
  const std::string script = in.ConsumeRemainingBytesAsString();

  constexpr size_t kGuard = 16;
  std::vector<char> buffer(static_cast<size_t>(length) + kGuard);
  size_t start = 0;
  for (int n = 0; start < script.size() && n < 32; ++n) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    const std::string command = script.substr(start, end - start);
    start = end + 1;

    std::memset(buffer.data(), 'x', buffer.size());
    const uint32_t error = platform::mciSendString(command, buffer.data(), length);
    char text[256];
    check(error == 0 || platform::mciGetErrorString(error, text, sizeof text),
          "every error has a text", std::to_string(error) + " for " + shown(command));
    if (length > 0)
      check(std::memchr(buffer.data(), '\0', static_cast<size_t>(length)) != nullptr,
            "a reply ends within the buffer", shown(command));
    for (size_t i = static_cast<size_t>(length); i < buffer.size(); ++i)
      check(buffer[i] == 'x', "nothing is written past the buffer", shown(command));
  }
  platform::mciSendString("close all", nullptr, 0);
  return 0;
}
