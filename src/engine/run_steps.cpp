#include "engine/run_steps.h"

#include "engine/frmEncoder.h"
#include "platform/acm.h"

namespace corvane {

void EncoderRunSteps::OpenCD(const std::string& root) { frmEncoder().OpenCD(root); }
void EncoderRunSteps::ripWave(const std::string& source) { frmEncoder().ripWave(source); }
void EncoderRunSteps::EncWave(const std::string& source) { frmEncoder().EncWave(source); }
void EncoderRunSteps::stopEncode() { frmEncoder().ACM1->Stop(); }
bool EncoderRunSteps::findPcmConverter() { return frmEncoder().findPcmConverter(); }
void EncoderRunSteps::rebootAtEnd() { frmEncoder().rebootAtEnd(); }

}  // namespace corvane
