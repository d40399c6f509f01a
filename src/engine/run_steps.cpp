#include "engine/run_steps.h"

#include "engine/console_encoder.h"
#include "engine/frmEncoder.h"
#include "platform/acm.h"

namespace corvane {

void EncoderRunSteps::OpenCD(const std::string& root) { frmEncoder().OpenCD(root); }
void EncoderRunSteps::ripWave(const std::string& source) { frmEncoder().ripWave(source); }
void EncoderRunSteps::EncWave(const std::string& source) { frmEncoder().EncWave(source); }
void EncoderRunSteps::stopEncode() {
  // Both have ended, and their unfinished output is gone, when this returns.
  frmEncoder().ACM1->Stop();
  EndConsoleEncoder();
}
bool EncoderRunSteps::findPcmConverter() { return frmEncoder().findPcmConverter(); }
void EncoderRunSteps::rebootAtEnd() { frmEncoder().rebootAtEnd(); }

}  // namespace corvane
