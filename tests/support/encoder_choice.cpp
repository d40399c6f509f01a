/*
 * Sets the shared encoder state to a console encoder: kind 1 with lame.exe and .mp3, or kind 2
 * with oggenc.exe and .ogg.
 */
#include "support/encoder_choice.h"

#include "common/state.h"

namespace testsupport {

void useConsoleEncoder(bool ogg, const std::string& options) {
  corvane::EncoderState& e = corvane::encoder();
  e.EncoderKind = ogg ? 2 : 1;
  e.UseExeEncoder = true;
  e.IsOggEncoder = ogg;
  e.EncoderExe = ogg ? "oggenc.exe" : "lame.exe";
  e.OutputExt = ogg ? ".ogg" : ".mp3";
  e.EncoderOptions = options;
}

}  // namespace testsupport
