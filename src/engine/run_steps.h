// The steps of a run as the collector and the closing main window call them,
// carried out by the main window.
#pragma once

#include "engine/services.h"

namespace corvane {

class EncoderRunSteps : public RunSteps {
 public:
  void OpenCD(const std::string& root) override;
  void ripWave(const std::string& source) override;
  void EncWave(const std::string& source) override;
  void stopEncode() override;
  bool findPcmConverter() override;
  void rebootAtEnd() override;
};

}  // namespace corvane
